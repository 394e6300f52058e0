#include "platform/TimerThread.h"

#include "platform/ThreadRegistry.h"

#include <QTimer>

namespace tavik {

TimerThread::TimerThread(const QString &name, int intervalMs, std::function<void()> fn)
    : m_fn(std::make_shared<const std::function<void()>>(std::move(fn)))
    , m_timer(new QTimer)
{
    setObjectName(name);
    m_timer->setInterval(intervalMs);
    m_timer->moveToThread(this);
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [fn = m_fn] { (*fn)(); });
}

TimerThread::~TimerThread()
{
    // The thread has finished and its timer is stopped, so deleting the timer
    // from the owner's thread touches no running loop.
    delete m_timer;
}

void TimerThread::run()
{
    if (!isInterruptionRequested()) {
        m_timer->start();
        exec();
        m_timer->stop();
    }
    ThreadRegistry::runThreadEndHook();
}

void TimerThread::fire()
{
    QMetaObject::invokeMethod(
        m_timer, [fn = m_fn] { (*fn)(); }, Qt::QueuedConnection);
}

void TimerThread::setInterval(int intervalMs)
{
    QTimer *timer = m_timer;
    QMetaObject::invokeMethod(
        timer, [timer, intervalMs] { timer->start(intervalMs); }, Qt::QueuedConnection);
}

void TimerThread::stop()
{
    requestInterruption();
    quit();
    // quit() alone can be lost when it comes before the loop has started;
    // a queued quit waits for the loop.
    QMetaObject::invokeMethod(
        m_timer, [this] { quit(); }, Qt::QueuedConnection);
}

} // namespace tavik
