#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace tavik {

class MAAttachedWindow;

// Fades one balloon in or out, a fixed step every 0.04 s. A new fade stops
// the running one; the timer never outlives the window it fades.
class WindowFader : public QObject
{
    Q_OBJECT

public:
    explicit WindowFader(double step, QObject *parent = nullptr);

    // `finished` runs once, when the window is fully shown or fully gone.
    void fadeIn(MAAttachedWindow *window, std::function<void()> finished = {});
    void fadeOut(MAAttachedWindow *window, std::function<void()> finished = {});
    void stop();
    bool isRunning() const { return m_timer.isActive(); }

private:
    void start(MAAttachedWindow *window, bool in, std::function<void()> finished);
    void tick();

    double m_step;
    QTimer m_timer;
    QPointer<MAAttachedWindow> m_window;
    bool m_fadingIn = false;
    std::function<void()> m_finished;
};

} // namespace tavik
