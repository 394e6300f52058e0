#pragma once

#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

namespace tavik {

// Runs `write` on a thread of its own once `delay` has passed since the
// latest schedule(), so that a burst of changes costs one write and the
// changing thread never waits for the disk. The thread starts with the first
// schedule(). The owner writes what is still pending itself after stop():
// at exit, in its destructor, or when asked to synchronise.
class DeferredWriter
{
public:
    DeferredWriter(const QString &threadName, std::chrono::milliseconds delay,
                   std::function<void()> write);
    ~DeferredWriter(); // stop()
    DeferredWriter(const DeferredWriter &) = delete;
    DeferredWriter &operator=(const DeferredWriter &) = delete;

    // Asks for a write `delay` from now, replacing an earlier request. False
    // once stopped: the caller then writes itself.
    bool schedule();

    // Ends the thread, waiting for a write in progress; a write still only
    // scheduled is dropped. Never call it from inside `write`.
    void stop();

private:
    using Clock = std::chrono::steady_clock;

    void run();

    const QString m_threadName;
    const std::chrono::milliseconds m_delay;
    const std::function<void()> m_write;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Clock::time_point> m_due; // guarded by m_mutex
    bool m_stopped = false; // guarded by m_mutex
    std::unique_ptr<QThread> m_thread; // guarded by m_mutex
};

} // namespace tavik
