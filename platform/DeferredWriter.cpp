/*
 * Coalesces write requests. Each schedule() moves the due time to now plus the delay and wakes a
 * worker thread, which starts on the first call. The thread runs the callback once the due time
 * passes with no newer request. stop() drops any pending write and joins the thread.
 */
#include "platform/DeferredWriter.h"

#include <QThread>

namespace tavik {

DeferredWriter::DeferredWriter(const QString &threadName, std::chrono::milliseconds delay,
                               std::function<void()> write)
    : m_threadName(threadName)
    , m_delay(delay)
    , m_write(std::move(write))
{ }

DeferredWriter::~DeferredWriter()
{
    stop();
}

bool DeferredWriter::schedule()
{
    std::lock_guard lock(m_mutex);
    if (m_stopped)
        return false;
    // With a 500 ms delay, calls at 0 and 300 ms give one write at 800 ms.
    m_due = Clock::now() + m_delay;
    if (!m_thread) {
        m_thread.reset(QThread::create([this] { run(); }));
        m_thread->setObjectName(m_threadName);
        m_thread->start();
    }
    m_wake.notify_all();
    return true;
}

void DeferredWriter::stop()
{
    std::unique_ptr<QThread> thread;
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_due.reset();
        thread = std::move(m_thread);
        m_wake.notify_all();
    }
    if (thread)
        thread->wait();
}

void DeferredWriter::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopped) {
        if (!m_due) {
            m_wake.wait(lock);
        } else if (Clock::now() < *m_due) {
            // A later schedule() moves the due time; the loop looks again.
            m_wake.wait_until(lock, *m_due);
        } else {
            m_due.reset();
            // The callback runs unlocked, so schedule() and stop() do not wait on the write; a
            // schedule() meanwhile leads to one more write.
            lock.unlock();
            m_write();
            lock.lock();
        }
    }
}

} // namespace tavik
