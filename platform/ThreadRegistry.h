#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QThread;

namespace tavik {

class TimerThread;

// Starts and owns the program's long-lived and one-shot threads, and stops
// and joins them all at quit. Work that must end early checks
// QThread::currentThread()->isInterruptionRequested() (or isStopping())
// between steps; a worker that waits in an event loop of its own is woken by
// the stop itself (its loops are told to exit), so it needs no timer to
// notice, and it is stopped the same way after the application object has
// gone. Every method is thread-safe.
class ThreadRegistry
{
public:
    // The program's registry; destroyed at exit, joining what still runs.
    static ThreadRegistry &instance();

    // How long the destructor waits for the threads in all.
    static constexpr int DefaultExitWaitMs = 5000;

    explicit ThreadRegistry(int exitWaitMs = DefaultExitWaitMs);
    // Stops every thread and waits up to the exit wait for them. The
    // program's registry first begins quitting (MainThread::beginQuitting),
    // so that no thread goes on waiting for a main thread that no longer
    // serves it. A thread still running after the wait is named in a warning
    // and abandoned: its QThread object is left alive (destroying a running
    // QThread aborts the process) and the process may end under it.
    ~ThreadRegistry();
    ThreadRegistry(const ThreadRegistry &) = delete;
    ThreadRegistry &operator=(const ThreadRegistry &) = delete;

    // Runs `fn` once on a new thread named `name`; the thread is reaped
    // after it ends. False (and nothing runs) once stopping has begun.
    bool startWorker(const QString &name, std::function<void()> fn);

    // A thread named `name` with an event loop of its own whose repeating
    // timer calls `fn` every `intervalMs` on that thread. The name must be
    // unique among the running timer threads. False once stopping has begun
    // or when the name is taken.
    bool startTimerThread(const QString &name, int intervalMs, std::function<void()> fn);

    // Calls the timer's `fn` at once, on the timer's own thread, without
    // shifting its regular schedule. False when no such timer runs.
    bool fireTimer(const QString &name);

    // Changes the interval of a running timer; the next tick is `intervalMs`
    // from now. False when no such timer runs.
    bool setTimerInterval(const QString &name, int intervalMs);

    // Asks one timer thread to end (its running work finishes first) without
    // waiting. False when no such timer runs.
    bool stopTimer(const QString &name);
    // Whether a timer thread of that name has not ended.
    bool hasTimer(const QString &name) const;

    bool isStopping() const { return m_stopping.load(); }

    // Runs on each registry thread once its work (or its timer's loop) has
    // ended, before the thread counts as finished, and on each operation
    // queue worker as it ends (OperationQueue): for per-thread state of
    // a library whose process-wide clean-up at exit must not meet a thread
    // still tearing that state down (a finished QThread is detached, so its
    // thread-local destructors can run after the join). Set once, before the
    // threads that need it start; null: nothing.
    static void setThreadEndHook(void (*hook)());
    // Called by the threads themselves as their last work.
    static void runThreadEndHook();

    // Tests only: a test's quit stops the registry, and the next test in the
    // same process starts threads again. Call once stopAll has returned.
    void resumeForTests() { m_stopping.store(false); }

    // The program calls MainThread::beginQuitting() first, so that threads
    // waiting for the main thread give up instead of holding the stop.
    // Sets stopping, asks every thread to stop (interruption requested, its
    // event loops told to exit) and waits up to `timeoutMs` (negative: no
    // limit) for all of them. Answers the names of the threads that did not finish; those stay
    // owned, and a later stopAll (or the destructor) waits for them again.
    QStringList stopAll(int timeoutMs);

    // Threads started and not yet reaped.
    int threadCount() const;

private:
    struct ProcessWide
    {
    };
    explicit ThreadRegistry(ProcessWide);

    void abandonUnfinished(); // with m_mutex held

    void reapFinished(); // with m_mutex held
    TimerThread *findTimer(const QString &name) const; // with m_mutex held

    mutable QMutex m_mutex;
    QMutex m_stopMutex; // one stopAll at a time
    const bool m_processWide = false;
    const int m_exitWaitMs = DefaultExitWaitMs;
    std::atomic<bool> m_stopping { false };
    std::vector<std::unique_ptr<QThread>> m_workers;
    std::vector<std::unique_ptr<TimerThread>> m_timers;
};

} // namespace tavik
