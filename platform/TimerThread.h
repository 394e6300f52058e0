#pragma once

#include <QThread>
#include <functional>
#include <memory>

class QTimer;

namespace tavik {

// A thread whose event loop runs one repeating timer; the timer's work runs
// on this thread. Owned by ThreadRegistry, which destroys it only after the
// thread has finished.
class TimerThread : public QThread
{
public:
    TimerThread(const QString &name, int intervalMs, std::function<void()> fn);
    ~TimerThread() override;

    // Both are carried out on the timer's own thread, through its event
    // loop; asked before the loop runs, they wait for it.
    void fire();
    void setInterval(int intervalMs);

    // Asks the loop to end; the work that is running finishes first.
    void stop();

protected:
    void run() override;

private:
    std::shared_ptr<const std::function<void()>> m_fn;
    // Moved to this thread before it starts, so that its timer belongs to the
    // loop that runs it.
    QTimer *m_timer;
};

} // namespace tavik
