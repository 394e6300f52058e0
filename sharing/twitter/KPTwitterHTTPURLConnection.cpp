/*
 * Wraps one HTTP fetch of the Twitter engine. The constructor copies the request with cookies and
 * credential prompts turned off, then starts a GTMHTTPFetcher with retries disabled. When the
 * fetch completes, it hands the status, body and error to the Finished callback under the
 * connection's fresh identifier, and also keeps the body in m_data. cancel, which the destructor
 * also runs, stops the fetcher and lets go of it, after which the connection holds no fetcher.
 */
#include "sharing/twitter/KPTwitterHTTPURLConnection.h"

#include "sharing/twitter/KPTwitterTypes.h"
#include "support/crypto/UUID.h"
#include "support/http/GTMHTTPFetcher.h"

namespace tavik {

// Replies, and any value outside the enumeration, share the generic "other action" label.
QString KPTwitterRequestType::label(qint32 requestType)
{
    switch (requestType) {
    case Statuses:
        return QStringLiteral("Twitter statuses timeline request");
    case DirectMessages:
        return QStringLiteral("Twitter direct messages timeline request");
    case AccountManagement:
        return QStringLiteral("Twitter account action request");
    case UserInformation:
        return QStringLiteral("Twitter user information request");
    case StatusSend:
        return QStringLiteral("Twitter status send");
    case DirectMessageSend:
        return QStringLiteral("Twitter direct message send");
    default:
        return QStringLiteral("Twitter other action");
    }
}

KPTwitterHTTPURLConnection::KPTwitterHTTPURLConnection(const HttpRequest &request,
                                                       qint32 requestType, qint32 responseType,
                                                       Finished finished)
    : m_requestType(requestType)
    , m_responseType(responseType)
    , m_identifier(stringWithNewUUID())
    , m_URL(request.url)
{
    // The caller's request is copied so that the cookie and challenge settings apply to this fetch
    // alone.
    HttpRequest fetched = request;
    fetched.handleCookies = false;
    // A 401 is a reply like any other: no credential is ever offered.
    fetched.authChallenge = AuthChallengeHandling::ReturnStatus;
    m_fetcher = new GTMHTTPFetcher(fetched);
    m_fetcher->setCookieStorageMethod(GTMHTTPFetcher::NoCookieStorage);
    m_fetcher->setRetryEnabled(false);
    // The handler reads the status through its own copy of the pointer, because cancel sets
    // m_fetcher to null.
    GTMHTTPFetcher *fetcher = m_fetcher;
    m_fetcher->beginFetchWithCompletionHandler([this, fetcher, finished = std::move(finished)](
                                                   const QByteArray &data, const Error &error) {
        Outcome outcome;
        outcome.statusCode = fetcher->statusCode();
        // When a reply arrived (status above 0), the fetcher's downloaded body is used; without
        // one, the handler's data is passed on. A success code under 300 with an empty download
        // falls back to the handler's data: 204 with nothing downloaded takes the handler's bytes,
        // while 404 keeps the empty body.
        outcome.data = outcome.statusCode > 0 ? fetcher->downloadedData() : data;
        if (outcome.statusCode > 0 && outcome.data.isEmpty() && outcome.statusCode < 300)
            outcome.data = data;
        outcome.error = error;
        m_data = outcome.data;
        if (finished)
            finished(m_identifier, outcome);
    });
}

KPTwitterHTTPURLConnection::~KPTwitterHTTPURLConnection()
{
    cancel();
}

void KPTwitterHTTPURLConnection::cancel()
{
    // A second cancel, or the destructor after a cancel, returns here.
    if (!m_fetcher)
        return;
    m_fetcher->stopFetching();
    // The fetcher may be inside its own callback right now.
    m_fetcher->deleteLater();
    m_fetcher = nullptr;
}

QString KPTwitterHTTPURLConnection::description() const
{
    // For example, a StatusSend connection reads "Twitter status send (" followed by its
    // identifier and ")".
    return KPTwitterRequestType::label(m_requestType) + QStringLiteral(" (%1)").arg(m_identifier);
}

} // namespace tavik
