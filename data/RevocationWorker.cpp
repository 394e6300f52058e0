/*
 * Revokes a Google token on a worker thread that keeps an event loop running until the
 * revocation's HTTP fetch stops or the thread is asked to quit. ThisThreadsFetch watches fetcher
 * notifications to find the fetch started on its own thread, and ends the loop when that fetch
 * stops. A timer polls for an interruption request and cancels the fetch.
 */
#include "data/RevocationWorker.h"

#include "platform/NotificationCenter.h"
#include "platform/ThreadRegistry.h"
#include "support/http/GTMHTTPFetcher.h"
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "support/oauth2/GTMOAuth2Revocation.h"

#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace tavik {

namespace {

// How often the serving loop looks whether the program is quitting.
constexpr int QuitCheckIntervalMs = 250;

// Fetchers of every thread post their start and stop; only those posted on
// this thread (by the revocation's fetch) count.
class ThisThreadsFetch
{
public:
    // The observers are registered before the revocation starts, so the start notice of its fetch
    // is not missed.
    explicit ThisThreadsFetch(QEventLoop &loop)
        : m_thread(QThread::currentThread())
    {
        NotificationCenter &center = NotificationCenter::defaultCenter();
        m_started = center.addObserver(
            GTMHTTPFetcher::StartedNotification, {}, [this](const Notification &notification) {
                // Notices from fetchers on other threads are ignored by comparing the posting
                // thread with the constructing one.
                if (QThread::currentThread() == m_thread)
                    m_fetch = notification.object.value<GTMHTTPFetcher *>();
            });
        m_stopped = center.addObserver(GTMHTTPFetcher::StoppedNotification, {},
                                       [this, &loop](const Notification &) {
                                           if (QThread::currentThread() == m_thread)
                                               loop.quit();
                                       });
    }
    // Runs before the loop in revokeServingTheFetch is destroyed, because it is declared later, so
    // no observer keeps a reference to freed locals.
    ~ThisThreadsFetch()
    {
        NotificationCenter &center = NotificationCenter::defaultCenter();
        center.removeObserver(m_started);
        center.removeObserver(m_stopped);
    }
    ThisThreadsFetch(const ThisThreadsFetch &) = delete;
    ThisThreadsFetch &operator=(const ThisThreadsFetch &) = delete;

    bool isFetching() const { return m_fetch && m_fetch->isFetching(); }
    void stop()
    {
        if (m_fetch)
            m_fetch->stopFetching();
    }

private:
    QThread *const m_thread;
    // QPointer becomes null if the fetcher is destroyed, so isFetching and stop then do nothing.
    QPointer<GTMHTTPFetcher> m_fetch;
    NotificationCenter::ObserverToken m_started = 0;
    NotificationCenter::ObserverToken m_stopped = 0;
};

void revokeServingTheFetch(const std::shared_ptr<GTMOAuth2Authentication> &auth)
{
    QEventLoop loop;
    ThisThreadsFetch fetch(loop);
    GTMOAuth2Revocation::revokeTokenForGoogleAuthentication(auth);
    // Also returns when the fetch already stopped before this check.
    if (!fetch.isFetching())
        return; // nothing was sent
    QTimer quitCheck;
    QObject::connect(&quitCheck, &QTimer::timeout, &loop, [&fetch, &loop] {
        if (!QThread::currentThread()->isInterruptionRequested())
            return;
        fetch.stop();
        loop.quit();
    });
    // loop.exec serves the fetch until its stop notice, or an interruption request, quits the
    // loop.
    quitCheck.start(QuitCheckIntervalMs);
    loop.exec();
}

} // namespace

void RevocationWorker::revokeTokenForGoogleAuthentication(
    const std::shared_ptr<GTMOAuth2Authentication> &auth)
{
    if (!auth)
        return;
    // auth is copied into the worker, which keeps it alive while the fetch runs.
    if (!ThreadRegistry::instance().startWorker(QStringLiteral("revoke token"),
                                                [auth] { revokeServingTheFetch(auth); }))
        auth->reset(); // quitting: nothing is sent, but the tokens are forgotten all the same
}

} // namespace tavik
