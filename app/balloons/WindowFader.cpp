#include "app/balloons/WindowFader.h"

#include "app/balloons/MAAttachedWindow.h"
#include "app/core/BalloonRules.h"

namespace tavik {

WindowFader::WindowFader(double step, QObject *parent)
    : QObject(parent)
    , m_step(step)
{
    m_timer.setInterval(BalloonRules::FadeIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &WindowFader::tick);
}

void WindowFader::fadeIn(MAAttachedWindow *window, std::function<void()> finished)
{
    start(window, true, std::move(finished));
}

void WindowFader::fadeOut(MAAttachedWindow *window, std::function<void()> finished)
{
    start(window, false, std::move(finished));
}

void WindowFader::stop()
{
    m_timer.stop();
    m_window = nullptr;
    m_finished = {};
}

void WindowFader::start(MAAttachedWindow *window, bool in, std::function<void()> finished)
{
    stop();
    if (!window)
        return;
    m_window = window;
    m_fadingIn = in;
    m_finished = std::move(finished);
    m_timer.start();
}

void WindowFader::tick()
{
    if (!m_window) {
        stop();
        return;
    }
    const BalloonRules::FadeTick next = m_fadingIn
        ? BalloonRules::fadeIn(m_window->alphaValue(), m_step)
        : BalloonRules::fadeOut(m_window->alphaValue(), m_step);
    m_window->setAlphaValue(next.alpha);
    if (!next.finished)
        return;
    // The callback may delete the window or start the next fade.
    const std::function<void()> finished = std::move(m_finished);
    stop();
    if (finished)
        finished();
}

} // namespace tavik
