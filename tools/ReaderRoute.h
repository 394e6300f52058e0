#pragma once

#include "tools/OAuthProvider.h"
#include "tools/ReaderAccount.h"
#include "tools/TestHttpRequest.h"
#include "tools/TestHttpResponse.h"
#include "tools/TestServerState.h"

#include <QHash>
#include <functional>
#include <memory>
#include <optional>

namespace tavik {

// A failure the stand-in plays instead of (or on top of) a route's answer.
struct InjectedFailure
{
    // Answer with this status (and a short body) instead of the route's.
    int statusCode = 0;
    // Send the route's (or the status's) reply with an empty body.
    bool emptyBody = false;
    // Wait this long before the first byte.
    int delayMs = 0;
    // Close the connection without a byte of reply.
    bool dropConnection = false;
    // How many requests it hits; -1 for all until cleared.
    int times = -1;
    // When set, it hits only requests whose target or body holds this text
    // (a stream, an item id): one request of a route, wherever it comes in
    // the order of requests.
    QByteArray matching = {};
    // After the delay, hold the reply (made when the request came) until
    // this answers true: a test's gate.
    std::function<bool()> heldUntil = {};
    // Send the head and half the body, then close the connection: the reply
    // never arrives whole, and unlike a connection closed before the reply,
    // the client does not send the request again.
    bool cutMidBody = false;
    // Changes the body of the reply before it goes out, the head made for
    // the changed body: a reply damaged on its way (characters XML forbids
    // put in, cut short) whose HTTP framing looks whole. Called on the
    // server's thread.
    std::function<void(QByteArray &body)> damage = {};
    // Sent as the reply's Content-Type, in place of the route's (a proxy
    // that names the encoding it passed the reply on in).
    QByteArray contentType = {};
};

// Takes one use of the failure injected for `route`, if any.
std::optional<InjectedFailure> takeInjectedFailure(QHash<QByteArray, InjectedFailure> &failures,
                                                   const QByteArray &route);
// The same for `request`, which the failure's `matching` text must be in.
std::optional<InjectedFailure> takeInjectedFailure(QHash<QByteArray, InjectedFailure> &failures,
                                                   const QByteArray &route,
                                                   const TestHttpRequest &request);
// The reply with `failure` played on it: `answer` gives the route's own
// reply unless the failure replaces it (a dropped connection, a status).
TestHttpResponse playInjectedFailure(const std::optional<InjectedFailure> &failure,
                                     const std::function<TestHttpResponse()> &answer);

// What the stand-in keeps between requests. Handlers run one at a time on
// the server's thread (TestHttpServer serialises them), so no lock here.
struct ReaderServiceState : TestServerState
{
    explicit ReaderServiceState(std::unique_ptr<ReaderAccount> account);

    std::unique_ptr<ReaderAccount> account;
    OAuthProvider oauth;
    // Edit token -> expiry (ms since 1970).
    QHash<QString, qint64> editTokens;
    // Route path -> failure.
    QHash<QByteArray, InjectedFailure> failures;
    // "http://127.0.0.1:<port>", once listening.
    QString baseUrl;
    // Shortener code -> long URL.
    QHash<QString, QString> shortLinks;
    qint64 nextNoteNumber = 1;
    // At most this many items in one reply to items asked for by id, the
    // first ones asked (0: every one asked), as a service that caps its
    // replies below what the client asks.
    int itemsPerReply = 0;
    // Runs before each request is answered: a service that changes while a
    // client's pass runs (a test's). Answers whether it changed the account.
    std::function<bool(const TestHttpRequest &, ReaderServiceState &)> beforeAnswer;
    // Chooses a failure for each request that no failure of its route hit:
    // a test's generator of faults. Nothing: the route answers.
    std::function<std::optional<InjectedFailure>(const TestHttpRequest &, ReaderServiceState &)>
        failureFor;
    // The time of the service's writes (microseconds since 1970), when a
    // test keeps it in step with its own clock.
    std::function<qint64()> clock;
    // The number the items of a feed subscribed to for the first time are
    // made from (SampleAccountGenerator::addItemsForNewFeed), when a test
    // wants them whatever the feed's place in the account.
    std::function<int(const SampleFeed &)> newFeedNumber;
    // Makes the `count` items of a feed subscribed to for the first time,
    // dated `nowUsec`, when a test wants them whatever else the account
    // holds by then (its tags, which the items draw): otherwise they are
    // made against the account as it is.
    std::function<void(ReaderAccount &, const SampleFeed &, int count, qint64 nowUsec)>
        makeNewFeedItems;

    bool isValidEditToken(const QString &token) const;
};

struct ReaderRoute
{
    enum class Access {
        Open,
        // "Authorization: Bearer <issued token>", else 401.
        Bearer,
        // Bearer and a live edit token in T=, else 401 / 400.
        BearerAndEditToken,
    };
    using Handler = std::function<TestHttpResponse(const TestHttpRequest &, ReaderServiceState &)>;

    QByteArray method; // "GET", "POST" or "*"
    QByteArray path;
    bool isPrefix = false; // the path and anything below it
    Access access = Access::Bearer;
    Handler handler;
};

// The routes of the reader service's reads and writes, the OAuth provider,
// the images and the shortener.
QList<ReaderRoute> readerReadRoutes();
QList<ReaderRoute> readerWriteRoutes();
QList<ReaderRoute> readerSideRoutes();

// Helpers shared by the route files.
TestHttpResponse xmlReply(const QByteArray &body);
TestHttpResponse jsonReply(const QByteArray &body);
TestHttpResponse okReply();
TestHttpResponse badRequest(const QByteArray &why);
// The service's time: its clock when a test sets one, else the system's.
qint64 currentUsec(const ReaderServiceState &state);

} // namespace tavik
