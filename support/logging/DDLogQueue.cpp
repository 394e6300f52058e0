#include "support/logging/DDLogQueue.h"

#include <future>

namespace tavik {

DDLogQueue::DDLogQueue()
{
    std::lock_guard lock(m_mutex);
    m_thread = std::thread([this] { run(); });
    m_threadId = m_thread.get_id();
}

DDLogQueue::~DDLogQueue()
{
    shutdown();
}

bool DDLogQueue::isCurrentThread() const
{
    return std::this_thread::get_id() == m_threadId;
}

void DDLogQueue::post(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_running) {
            m_tasks.push_back(std::move(task));
            m_wake.notify_one();
            return;
        }
    }
    runInline(task);
}

void DDLogQueue::postMessage(std::function<void()> delivery)
{
    if (isCurrentThread()) {
        post(std::move(delivery));
        return;
    }
    m_pending.acquire();
    {
        std::lock_guard lock(m_mutex);
        if (m_running) {
            m_tasks.push_back([this, delivery = std::move(delivery)] {
                delivery();
                m_pending.release();
            });
            m_wake.notify_one();
            return;
        }
    }
    m_pending.release();
    runInline(delivery);
}

void DDLogQueue::runSync(const std::function<void()> &task)
{
    if (isCurrentThread()) {
        task();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    post([&] {
        task();
        done.set_value();
    });
    finished.wait();
}

void DDLogQueue::runInline(const std::function<void()> &task)
{
    std::lock_guard work(m_workMutex);
    task();
}

quint64 DDLogQueue::schedule(Clock::time_point deadline, std::function<void()> task)
{
    std::lock_guard lock(m_mutex);
    if (!m_running)
        return 0;
    const quint64 id = m_nextTimerId++;
    m_timers.emplace(id, Timer { deadline, std::move(task) });
    m_wake.notify_one();
    return id;
}

void DDLogQueue::cancel(quint64 timerId)
{
    std::lock_guard lock(m_mutex);
    m_timers.erase(timerId);
}

// Waits for the next piece of work: a queued task, else the earliest due
// timer. Answers false once shut down with nothing left to run.
bool DDLogQueue::takeNext(std::function<void()> &task)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!m_tasks.empty()) {
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
            return true;
        }
        if (!m_running)
            return false;
        if (m_timers.empty()) {
            m_wake.wait(lock);
            continue;
        }
        auto earliest = m_timers.begin();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            if (it->second.deadline < earliest->second.deadline)
                earliest = it;
        }
        if (earliest->second.deadline <= Clock::now()) {
            task = std::move(earliest->second.task);
            m_timers.erase(earliest);
            return true;
        }
        // By value: shutdown() may clear the timers while this waits, and
        // the wait reads its deadline again when it wakes.
        const Clock::time_point deadline = earliest->second.deadline;
        m_wake.wait_until(lock, deadline);
    }
}

void DDLogQueue::run()
{
    std::function<void()> task;
    while (takeNext(task)) {
        std::lock_guard work(m_workMutex);
        task();
        task = nullptr;
    }
}

void DDLogQueue::shutdown()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_running)
            return;
        m_running = false;
        m_timers.clear();
        m_wake.notify_one();
    }
    if (isCurrentThread()) {
        // Exit was called from a logger: the thread cannot join itself, so it
        // finishes the queue here and is left to end with the process.
        std::function<void()> task;
        while (takeNext(task))
            task();
        m_thread.detach();
        return;
    }
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace tavik
