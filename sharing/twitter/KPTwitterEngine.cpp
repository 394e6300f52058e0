/*
 * Sends Twitter REST calls and image fetches as asynchronous HTTP connections and reports each
 * outcome to a delegate. A call builds its URL from the API domain and the secure flag, adds the
 * client headers and, on a secure or loopback transport, Basic credentials. It then opens a
 * KPTwitterHTTPURLConnection, stores it in m_connections under its identifier and returns that
 * identifier. When a connection ends, its callback queues connectionFinished on the event loop,
 * which removes the connection and maps the status to failure or success. For XML types it parses
 * the body and dispatches the objects by response type; m_alive stops queued finishes after the
 * engine is destroyed.
 */
#include "sharing/twitter/KPTwitterEngine.h"

#include "platform/Error.h"
#include "sharing/common/SharingEndpoints.h"
#include "sharing/common/SharingRequest.h"
#include "sharing/twitter/KPTwitterEngineDelegate.h"
#include "sharing/twitter/KPTwitterHTTPURLConnection.h"
#include "sharing/twitter/KPTwitterXMLParser.h"
#include "sharing/twitter/TweetText.h"
#include "support/http/Endpoints.h"

#include <QTimer>

namespace tavik {

namespace {

// Gives host[:port]/1 from the twitterApi base URL; host h with port 8443 gives "h:8443/1".
// Without a port, port() is -1 and none is added.
QString defaultAPIDomain()
{
    const QUrl base = SharingEndpoints::baseUrl(QStringLiteral("twitterApi"));
    QString domain = base.host();
    if (base.port() > 0)
        domain += QLatin1Char(':') + QString::number(base.port());
    return domain + QStringLiteral("/1");
}

// The scheme is prefixed so QUrl parses the domain as an authority. Any path such as "/1" is
// ignored and only the host is tested.
bool isLoopbackDomain(const QString &domain)
{
    const QUrl url(QStringLiteral("http://") + domain);
    return Endpoints::isLoopbackHost(url.host());
}

} // namespace

// The delegate is kept as a raw pointer and never deleted here. m_alive exists so that queued
// callbacks, holding only a weak_ptr, can tell whether the engine still exists.
KPTwitterEngine::KPTwitterEngine(KPTwitterEngineDelegate *delegate)
    : m_delegate(delegate)
    , m_APIDomain(defaultAPIDomain())
    , m_alive(std::make_shared<bool>(true))
{
    // Starts secure exactly when the configured base URL's scheme is https.
    m_secureConnection = SharingEndpoints::baseUrl(QStringLiteral("twitterApi")).scheme()
        == QLatin1String("https");
}

KPTwitterEngine::~KPTwitterEngine()
{
    // Clears the map of connections. Any finish already queued is dropped because m_alive is
    // released along with the engine.
    closeAllConnections();
}

// Both values are kept as given. A null one leaves the Authorization header off every later
// request.
void KPTwitterEngine::setUsername(const QString &username, const QString &password)
{
    m_username = username;
    m_password = password;
}

// The name, version and URL become the X-Twitter-Client headers of every request. The token, when
// non-empty, is added as source to POST bodies.
void KPTwitterEngine::setClientName(const QString &name, const QString &version, const QString &url,
                                    const QString &token)
{
    m_clientName = name;
    m_clientVersion = version;
    m_clientURL = url;
    m_clientSourceToken = token;
}

// An empty domain restores the default. Moving to a non-loopback domain forces the secure flag on,
// so plain http chosen for a local host does not carry over to a remote one.
void KPTwitterEngine::setAPIDomain(const QString &domain)
{
    m_APIDomain = domain.isEmpty() ? defaultAPIDomain() : domain;
    if (!m_secureConnection && !isLoopbackDomain(m_APIDomain))
        m_secureConnection = true;
}

// A request for http toward a remote domain returns false and leaves the flag unchanged. Turning
// security on always succeeds.
bool KPTwitterEngine::setUsesSecureConnection(bool secure)
{
    // Tokens and passwords travel with every request: plain http only where
    // nothing leaves the machine.
    if (!secure && !isLoopbackDomain(m_APIDomain))
        return false;
    m_secureConnection = secure;
    return true;
}

// The identifiers come in the container's iteration order, not the order the connections were
// opened.
QStringList KPTwitterEngine::connectionIdentifiers() const
{
    QStringList identifiers;
    for (const auto &entry : m_connections)
        identifiers.append(entry.first);
    return identifiers;
}

// The connection taken out is destroyed at once. A later finish with its identifier finds nothing
// and is ignored.
void KPTwitterEngine::closeConnection(const QString &identifier)
{
    takeConnection(identifier);
}

void KPTwitterEngine::closeAllConnections()
{
    m_connections.clear();
}

// Appends key=value pairs to base. With prefixed set, the first pair follows a '?'; without it, as
// for a POST body, the first pair starts bare. Keys go in unencoded, while values are UTF-8
// percent-encoded with unreserved characters and !'()* left raw, so "a b&c" becomes "a%20b%26c".
QString KPTwitterEngine::_queryStringWithBase(const QString &base,
                                              const KPTwitterParameters &parameters, bool prefixed)
{
    QString result = base;
    bool first = true;
    for (const auto &[key, value] : parameters) {
        if (!first || prefixed)
            result += QLatin1Char(first ? '?' : '&');
        first = false;
        // What URL text allows raw stays raw, except the characters that
        // would end or split a pair.
        result += key + QLatin1Char('=')
            + QString::fromLatin1(value.toUtf8().toPercentEncoding("!'()*"));
    }
    return result;
}

// Null text sends nothing and returns a null identifier. Text of TweetText::Limit + 1 code units
// or more is cut to Limit by leftUnits.
QString KPTwitterEngine::sendUpdate(const QString &text, qint64 inReplyTo)
{
    if (text.isNull())
        return QString();
    const QString status
        = text.size() >= TweetText::Limit + 1 ? TweetText::leftUnits(text, TweetText::Limit) : text;
    KPTwitterParameters parameters { { QStringLiteral("status"), status } };
    // 64-bit: status ids passed 2^31 long ago.
    if (inReplyTo > 0)
        parameters.append({ QStringLiteral("in_reply_to_status_id"), QString::number(inReplyTo) });
    return sendRestCall(KPTwitterRestCalls::Call::SendUpdate, QString(), parameters);
}

// Needs non-null text and a non-empty user; the text is cut the same way as an update's.
QString KPTwitterEngine::sendDirectMessage(const QString &text, const QString &user)
{
    if (text.isNull() || user.isEmpty())
        return QString();
    const QString cut
        = text.size() >= TweetText::Limit + 1 ? TweetText::leftUnits(text, TweetText::Limit) : text;
    return sendRestCall(KPTwitterRestCalls::Call::SendDirectMessage, QString(),
                        { { QStringLiteral("text"), cut }, { QStringLiteral("user"), user } });
}

QString KPTwitterEngine::setLocation(const QString &location)
{
    if (location.isNull())
        return QString();
    // A location of 32 code units or more is cut to 31, so a 40-unit location is sent as its first
    // 31 units.
    const QString cut = location.size() >= 32 ? TweetText::leftUnits(location, 31) : location;
    return sendRestCall(KPTwitterRestCalls::Call::SetLocation, QString(),
                        { { QStringLiteral("location"), cut } });
}

// Looks up the call's method, path and types. A path with %1 takes the percent-encoded argument,
// or the row's argument-free path when no argument is given. If neither exists, nothing is sent
// and the identifier is null.
QString KPTwitterEngine::sendRestCall(KPTwitterRestCalls::Call call, const QString &pathArgument,
                                      const KPTwitterParameters &parameters)
{
    const KPTwitterRestCalls::Row &row = KPTwitterRestCalls::row(call);
    QString path = row.path;
    if (path.contains(QLatin1String("%1"))) {
        if (pathArgument.isEmpty() && row.pathWithoutArgument.isEmpty())
            return QString();
        path = pathArgument.isEmpty()
            ? row.pathWithoutArgument
            : path.arg(QString::fromLatin1(QUrl::toPercentEncoding(pathArgument)));
    }
    // A POST carries the parameters twice: unprefixed in the body here, and in the query string
    // through _sendRequestWithMethod. A GET carries them in the query only.
    const QString body
        = row.method == "POST" ? _queryStringWithBase(QString(), parameters, false) : QString();
    return _sendRequestWithMethod(row.method, path, parameters, body, row.requestType,
                                  row.responseType);
}

// Fetches any valid URL with the client headers but no credentials. Both types are Image, so the
// finish hands the raw bytes to imageReceived.
QString KPTwitterEngine::getImageAtURL(const QUrl &url)
{
    if (!url.isValid())
        return QString();
    return openConnection(baseRequest(url, "GET"), KPTwitterResponseType::Image,
                          KPTwitterResponseType::Image);
}

QUrl KPTwitterEngine::requestURL(const QString &path) const
{
    return QUrl(QStringLiteral("%1://%2/%3")
                    .arg(m_secureConnection ? QStringLiteral("https") : QStringLiteral("http"),
                         m_APIDomain, path));
}

// An empty method falls back to GET. Cookies are off, the timeout is RequestTimeout, and the three
// client headers are set even when their values are empty.
HttpRequest KPTwitterEngine::baseRequest(const QUrl &url, const QByteArray &method) const
{
    HttpRequest request;
    request.url = url;
    request.method = method.isEmpty() ? QByteArray("GET") : method;
    request.timeoutInterval = RequestTimeout;
    request.handleCookies = false;
    request.headers.set("X-Twitter-Client", m_clientName.toUtf8());
    request.headers.set("X-Twitter-Client-Version", m_clientVersion.toUtf8());
    request.headers.set("X-Twitter-Client-URL", m_clientURL.toUtf8());
    return request;
}

// Adds source=token when a token is set. The separator is '?' for a null body and '&' for any
// other, so an empty but non-null body gives "&source=...".
QByteArray KPTwitterEngine::postBody(const QString &body) const
{
    QString result = body.isNull() ? QStringLiteral("") : body;
    if (!m_clientSourceToken.isEmpty())
        result += QStringLiteral("%1source=%2")
                      .arg(body.isNull() ? QStringLiteral("?") : QStringLiteral("&"),
                           m_clientSourceToken);
    return result.toUtf8();
}

QString KPTwitterEngine::_sendRequestWithMethod(const QByteArray &method, const QString &path,
                                                const KPTwitterParameters &queryParameters,
                                                const QString &body, qint32 requestType,
                                                qint32 responseType)
{
    // The parameters go into the query for every method, POST included.
    const QString fullPath
        = queryParameters.isEmpty() ? path : _queryStringWithBase(path, queryParameters, true);
    const QUrl url = requestURL(fullPath);
    if (!url.isValid())
        return QString();
    HttpRequest request = baseRequest(url, method);
    // Base64 on one line: a header cannot hold a line break. Never in clear
    // over the network.
    const bool transportSafe = m_secureConnection || isLoopbackDomain(m_APIDomain);
    // Credentials are added only when both are set and the transport is https or stays on the
    // machine. Otherwise the request is sent without them.
    if (!m_username.isNull() && !m_password.isNull() && transportSafe) {
        request.headers.set(
            "Authorization",
            "Basic " + QStringLiteral("%1:%2").arg(m_username, m_password).toUtf8().toBase64());
        SharingRequest::markCarriesSecret(request);
    }
    if (request.method == "POST")
        request.body = postBody(body);
    return openConnection(request, requestType, responseType);
}

// m_connections owns the connection until it finishes or is closed. The callback captures this and
// a weak_ptr to m_alive. The single-shot timer delivers the finish on a later turn of the event
// loop, and the lock check drops it if the engine is gone by then.
QString KPTwitterEngine::openConnection(const HttpRequest &request, qint32 requestType,
                                        qint32 responseType)
{
    std::weak_ptr<bool> alive = m_alive;
    auto connection = std::make_unique<KPTwitterHTTPURLConnection>(
        request, requestType, responseType,
        [this, alive](const QString &identifier,
                      const KPTwitterHTTPURLConnection::Outcome &outcome) {
            // Reported from the event loop, never from inside the fetcher's
            // callback or before the identifier has been handed out.
            QTimer::singleShot(0, [this, alive, identifier, outcome] {
                if (alive.lock())
                    connectionFinished(identifier, outcome.statusCode, outcome.data, outcome.error);
            });
        });
    // Read before the move, because connection is empty afterwards.
    const QString identifier = connection->identifier();
    m_connections.emplace(identifier, std::move(connection));
    return identifier;
}

std::unique_ptr<KPTwitterHTTPURLConnection>
KPTwitterEngine::takeConnection(const QString &identifier)
{
    // An unknown identifier gives null, so closing twice, or a finish after a close, does nothing.
    const auto found = m_connections.find(identifier);
    if (found == m_connections.end())
        return nullptr;
    std::unique_ptr<KPTwitterHTTPURLConnection> connection = std::move(found->second);
    m_connections.erase(found);
    return connection;
}

void KPTwitterEngine::connectionFinished(const QString &identifier, int statusCode,
                                         const QByteArray &data, const Error &error)
{
    // Taking the connection out first removes it from the map before any delegate call. A delegate
    // that closes or opens connections during the report therefore never meets this one.
    const std::unique_ptr<KPTwitterHTTPURLConnection> connection = takeConnection(identifier);
    if (!connection)
        return; // closed meanwhile
    const qint32 responseType = connection->responseType();
    const qint32 requestType = connection->requestType();
    KPTwitterEngineDelegate *delegate = m_delegate;
    if (!delegate)
        return;
    // Status 0 means no HTTP reply, so the transport error is passed on. Codes of 400 and above
    // fail with an "HTTP" error carrying the code, such as 401.
    if (statusCode == 0) {
        delegate->requestFailed(identifier, error);
        return;
    }
    if (statusCode >= 400) {
        delegate->requestFailed(identifier, Error(QStringLiteral("HTTP"), statusCode));
        return;
    }
    // A 304 reports success and then an empty object list for its type. Generic responses only
    // report success and are never parsed.
    if (statusCode == 304 || responseType == KPTwitterResponseType::Generic) {
        delegate->requestSucceeded(identifier);
        if (statusCode == 304)
            parsingSucceeded(identifier, responseType, {});
        return;
    }
    delegate->requestSucceeded(identifier);
    // Image bodies skip parsing. An empty body reports success but no image.
    if (responseType == KPTwitterResponseType::Image) {
        if (!data.isEmpty())
            delegate->imageReceived(data, identifier);
        return;
    }
    // A response type without a parser variant stops after the success report.
    const std::optional<KPTwitterXMLParser::Variant> variant
        = KPTwitterXMLParser::variantForResponseType(responseType);
    if (!variant)
        return;
    // An empty body is no XML either: it fails after the success report.
    const KPTwitterXMLParser::Result result
        = KPTwitterXMLParser::parse(data, *variant, requestType);
    // A parse error is reported as a failure for the same identifier, after requestSucceeded has
    // already been sent.
    if (!result.error.isNull())
        delegate->requestFailed(identifier, result.error);
    else
        parsingSucceeded(identifier, responseType, result.parsedObjects);
}

void KPTwitterEngine::parsingSucceeded(const QString &identifier, qint32 responseType,
                                       const QVariantList &objects)
{
    // Each singular and plural pair shares one delegate call. Image, Generic and any other type
    // report nothing here.
    switch (responseType) {
    case KPTwitterResponseType::Statuses:
    case KPTwitterResponseType::Status:
        m_delegate->statusesReceived(objects, identifier);
        break;
    case KPTwitterResponseType::Users:
    case KPTwitterResponseType::User:
        m_delegate->userInfoReceived(objects, identifier);
        break;
    case KPTwitterResponseType::DirectMessages:
    case KPTwitterResponseType::DirectMessage:
        m_delegate->directMessagesReceived(objects, identifier);
        break;
    case KPTwitterResponseType::Miscellaneous:
        m_delegate->miscInfoReceived(objects, identifier);
        break;
    default:
        break;
    }
}

} // namespace tavik
