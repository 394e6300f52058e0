#pragma once

#include "support/http/GTMCookieStorage.h"
#include "support/http/HttpRequest.h"
#include "support/http/HttpResult.h"

#include <QList>
#include <QMutex>
#include <atomic>
#include <functional>
#include <memory>

class QObject;

namespace tavik {

class ThreadRegistry;

// What one connection of a fetcher ended with.
struct GTMHTTPFetcherConnectionOutcome
{
    HttpResult result = HttpResult(Error());
    // The request as last sent (after redirects), without the jar's
    // cookies.
    HttpRequest finalRequest;
    // The redirect replies passed on the way, oldest first.
    QList<HttpReply> redirectResponses;
};

// One connection of a fetcher: the request and its redirects, sent on a
// worker thread, with the cookies of every reply on the way going into the
// fetcher's jar. The outcome is handed to the fetcher's own thread.
class GTMHTTPFetcherConnection : public std::enable_shared_from_this<GTMHTTPFetcherConnection>
{
public:
    using Outcome = GTMHTTPFetcherConnectionOutcome;
    using FinishedHandler = std::function<void(const Outcome &)>;

    // `jar` may be null: then no cookie is sent or taken.
    GTMHTTPFetcherConnection(HttpRequest request, std::shared_ptr<GTMCookieStorage> jar);

    // Sends on a worker; `finished` later runs on `receiver`'s thread, unless
    // cancel() came first. False when no worker could be had (the program is
    // quitting).
    bool start(QObject *receiver, FinishedHandler finished);
    // Stops the transfer; the finished handler will not run. Call on the
    // receiver's thread, at the latest in the receiver's destructor.
    void cancel();

    // Where connections start their workers: the program's registry unless
    // another is set (null sets the program's again). One that has stopped
    // makes every fetch fail to begin, as at quit; tests use that.
    static void setThreadRegistry(ThreadRegistry *registry);

    // The whole exchange, synchronously on the calling thread.
    static Outcome run(const HttpRequest &request, GTMCookieStorage *jar,
                       const std::atomic<bool> *cancelFlag);

private:
    void deliver(Outcome outcome);

    HttpRequest m_request;
    std::shared_ptr<GTMCookieStorage> m_jar;
    std::atomic<bool> m_cancelled { false };
    QMutex m_receiverLock;
    QObject *m_receiver = nullptr;
    FinishedHandler m_finished;
};

} // namespace tavik
