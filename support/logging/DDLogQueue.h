#pragma once

#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <semaphore>
#include <thread>

namespace tavik {

// The one serial logging thread: runs posted work in order, one piece at a
// time, plus one-shot timers (the file logger's age roll). Once shut down it
// runs work on the caller's thread instead, still one piece at a time, so
// work handed to it late (static destructors, code after the event loop) is
// never dropped.
class DDLogQueue
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::ptrdiff_t MaximumPendingMessages = 1000;

    DDLogQueue();
    ~DDLogQueue();
    DDLogQueue(const DDLogQueue &) = delete;
    DDLogQueue &operator=(const DDLogQueue &) = delete;

    void post(std::function<void()> task);
    // Like post, but counted against the bound of pending messages: blocks
    // while MaximumPendingMessages are waiting or being delivered. Work
    // posted from the logging thread itself is not counted, because waiting
    // there could never end.
    void postMessage(std::function<void()> delivery);
    // Runs `task` on the logging thread and waits for it; inline when called
    // on the logging thread.
    void runSync(const std::function<void()> &task);

    // A one-shot timer whose task runs on the logging thread; 0 when the
    // queue no longer runs.
    quint64 schedule(Clock::time_point deadline, std::function<void()> task);
    void cancel(quint64 timerId);

    bool isCurrentThread() const;
    void shutdown();

private:
    struct Timer
    {
        Clock::time_point deadline;
        std::function<void()> task;
    };

    void run();
    void runInline(const std::function<void()> &task);
    bool takeNext(std::function<void()> &task);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    std::map<quint64, Timer> m_timers;
    quint64 m_nextTimerId = 1;
    bool m_running = true;
    // Held while any piece of work runs, on the thread or inline, so that
    // work arriving during shutdown cannot overlap the drain.
    std::recursive_mutex m_workMutex;
    std::counting_semaphore<MaximumPendingMessages> m_pending { MaximumPendingMessages };
    std::thread::id m_threadId;
    std::thread m_thread;
};

} // namespace tavik
