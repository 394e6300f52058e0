/*
 * Runs a blocking step on a worker thread, then a follow-up on the main thread, with
 * network-activity start and stop notifications around the work. A shared flag, owned by the
 * object and set false in its destructor, lets the follow-up be skipped once the owner is gone.
 */
#include "sharing/common/BlockingSteps.h"

#include "data/reader/GoogleConnector.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"

namespace tavik {

BlockingSteps::BlockingSteps(ThreadRegistry &threads, QString activityName)
    : m_threads(threads)
    , m_activityName(std::move(activityName))
    , m_alive(std::make_shared<bool>(true))
{ }

BlockingSteps::~BlockingSteps()
{
    *m_alive = false;
}

void BlockingSteps::start(std::function<void()> work, std::function<void()> then)
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.postNotification(GoogleConnector::NetworkActivityStartNotification, m_activityName);
    // Copied so the lambdas never reach into the object, which may be destroyed while the worker
    // runs.
    const QString activity = m_activityName;
    // Read and written on the main thread only: the flag outlives the owner.
    const std::weak_ptr<bool> alive = m_alive;
    const bool started = m_threads.startWorker(
        QStringLiteral("sharing"),
        [work = std::move(work), then = std::move(then), alive, activity] {
            // Runs on the worker thread; the main thread is reached only through the post below.
            work();
            MainThread::post([then, alive, activity] {
                NotificationCenter::defaultCenter().postNotification(
                    GoogleConnector::NetworkActivityStopNotification, activity);
                const std::shared_ptr<bool> owner = alive.lock();
                // The stop notification is posted in every case, but then runs only if the owner
                // still exists and the application is not quitting.
                if (owner && *owner && !MainThread::isQuitting())
                    then();
            });
        });
    // When no worker starts, stop is posted at once so that every start notification has a
    // matching stop.
    if (!started)
        center.postNotification(GoogleConnector::NetworkActivityStopNotification, activity);
}

void BlockingSteps::runDetached(std::function<void()> work)
{
    // Unlike start, posts no activity notifications and runs nothing on the main thread
    // afterwards.
    m_threads.startWorker(QStringLiteral("sharing"), std::move(work));
}

} // namespace tavik
