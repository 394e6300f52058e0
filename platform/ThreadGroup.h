#pragma once

#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QThread;

namespace tavik {

class ThreadRegistry;

// The threads that one owner (the engine, the window) starts through the
// registry, so that the owner can stop and join them when it goes while the
// program's other threads run on. The registry's stopAll is the program's
// quit; this is one object's end. The owner calls stopAndWait() before it
// tears down anything its threads use.
class ThreadGroup
{
public:
    explicit ThreadGroup(ThreadRegistry &registry);
    ThreadGroup();
    // Stops and joins what is left, as stopAndWait().
    ~ThreadGroup();
    ThreadGroup(const ThreadGroup &) = delete;
    ThreadGroup &operator=(const ThreadGroup &) = delete;

    // As the registry's, counted in this group. False once the group stops.
    bool startWorker(const QString &name, std::function<void()> fn);
    bool startTimerThread(const QString &name, int intervalMs, std::function<void()> fn);

    // Refuses new threads, asks the group's threads to stop (interruption
    // requested, event loops and timers told to end) and waits until all of
    // them have ended. On the main thread it serves the event loop while it
    // waits, because the threads may be waiting for the main thread. Once the
    // program quits, the wait is bounded as the registry's is: a thread the
    // quit could not stop is left to the registry.
    void stopAndWait();

    // Workers and timer threads of this group that have not ended.
    int runningCount() const;

private:
    struct Shared
    {
        mutable QMutex mutex;
        bool stopping = false;
        int runningWorkers = 0;
        QSet<QThread *> workers; // those inside their work, so alive
        QStringList timers;
    };

    bool allEnded() const;

    ThreadRegistry &m_registry;
    std::shared_ptr<Shared> m_shared;
};

} // namespace tavik
