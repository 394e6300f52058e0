/*
 * Builds the reader client with its default collaborators: failed writes are queued through
 * DataStorer::cacheURL, accepted writes retire older queued ones, and list replies go to a
 * PersistentReplyArchive. Each collaborator setter swaps its member under m_portsMutex. Every
 * request passes through sendRequest, which signs it where allowed, sends it through the
 * transport, and logs it with secrets redacted. WriteUnderWay keeps the two atomic write counters
 * that writeMark() samples. The continuation id and the hint flag are read and written under
 * m_mutex.
 */
#include "data/reader/GoogleConnector.h"

#include "data/archives/DataStorer.h"
#include "data/archives/OfflineWriteQueue.h"
#include "data/archives/PersistentReplyArchive.h"
#include "data/reader/ReaderEndpoints.h"
#include "data/reader/ReaderEscaping.h"
#include "data/reader/ReaderLogLevel.h"
#include "data/reader/ReaderRequest.h"
#include "platform/NotificationCenter.h"
#include "support/http/HttpTransport.h"
#include "support/http/UrlError.h"
#include "support/logging/DDLog.h"
#include "support/logging/Redact.h"
#include "support/oauth2/GTMOAuth2Authentication.h"

#include <QStringList>

namespace {
std::atomic<int> &ddLogLevel = tavik::ReaderLogLevel::level();
}

namespace tavik {

const QString GoogleConnector::NetworkActivityStartNotification
    = QStringLiteral("networkActivityStart");
const QString GoogleConnector::NetworkActivityStopNotification
    = QStringLiteral("networkActivityStop");
const QString GoogleConnector::KeychainItemName = QStringLiteral("Tavik");

namespace {

// Gives "{key=value, ...}" with each value passed through redactValueForLog, so the error's
// details can be logged without secrets. An empty map gives "{}".
QString userInfoForLog(const QVariantMap &userInfo)
{
    QStringList parts;
    for (auto it = userInfo.cbegin(); it != userInfo.cend(); ++it)
        parts.append(it.key() + QLatin1Char('=') + redactValueForLog(it.value()).toString());
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace

// m_SID starts as an empty string, not a null one.
GoogleConnector::GoogleConnector()
    : m_SID(QStringLiteral(""))
    , m_writeQueue(&DataStorer::cacheURL)
    , m_writeDelivered([](const QString &url, const QString &body) {
        OfflineWriteQueue::retireSupersededBy(url, body);
    })
    , m_listArchive(std::make_shared<PersistentReplyArchive>())
{
    // Before anything signs: the signer asks the registry which endpoints
    // take the token.
    ReaderEndpoints::registerEndpoints();
}

GoogleConnector::~GoogleConnector() = default;

// Each setter takes m_portsMutex only to swap the pointer or function. The collaborator itself is
// never called while the lock is held.
void GoogleConnector::setAuthSheetPort(std::shared_ptr<AuthSheetPort> port)
{
    QMutexLocker locker(&m_portsMutex);
    m_sheetPort = std::move(port);
}

void GoogleConnector::setApplicationDelegate(std::shared_ptr<ApplicationDelegatePort> delegate)
{
    QMutexLocker locker(&m_portsMutex);
    m_applicationDelegate = std::move(delegate);
}

void GoogleConnector::setPasswordPromptPort(std::shared_ptr<PasswordPromptPort> port)
{
    QMutexLocker locker(&m_portsMutex);
    m_passwordPrompt = std::move(port);
}

void GoogleConnector::setWriteQueue(WriteQueue queue)
{
    QMutexLocker locker(&m_portsMutex);
    m_writeQueue = std::move(queue);
}

void GoogleConnector::setWriteDelivered(WriteDelivered delivered)
{
    QMutexLocker locker(&m_portsMutex);
    m_writeDelivered = std::move(delivered);
}

void GoogleConnector::setListReplyArchive(std::shared_ptr<ListReplyArchive> archive)
{
    QMutexLocker locker(&m_portsMutex);
    // A null archive puts the default back, so listReplyArchive() never answers null.
    m_listArchive = archive ? std::move(archive) : std::make_shared<PersistentReplyArchive>();
}

std::shared_ptr<ListReplyArchive> GoogleConnector::listReplyArchive() const
{
    QMutexLocker locker(&m_portsMutex);
    return m_listArchive;
}

void GoogleConnector::setLogLevel(quint32 level)
{
    // This is the same atomic that ddLogLevel refers to in this file and in GetPosts.cpp, so one
    // call changes the logging of both.
    ReaderLogLevel::level().store(static_cast<int>(level));
}

void GoogleConnector::postActivity(const QString &name)
{
    // The connector itself rides along as the notification's object, so a listener can tell which
    // client is active.
    NotificationCenter::defaultCenter().postNotification(name, QVariant::fromValue(this));
}

HttpResult GoogleConnector::sendRequest(HttpRequest &request, const RequestOptions &options)
{
    // A request is signed only when both the option and the URL allow it. getAuth() may block
    // until a sign-in sheet ends. When it answers null, the request still goes out, unsigned.
    if (options.sign && ReaderRequest::mayCarryBearerToken(request.url)) {
        if (const AuthPtr auth = getAuth())
            auth->authorizeRequest(&request);
    }
    DDLogInfo(QStringLiteral("sendSynchronousRequest: %1").arg(redactUrlForLog(request.url)));
    if (!request.body.isEmpty())
        DDLogVerbose(QStringLiteral("body: %1").arg(redactFormBodyForLog(request.body)));

    // Start and stop bracket only the transport call, so each posted start gets its stop once send
    // returns, whether or not a reply came.
    if (options.activity)
        postActivity(NetworkActivityStartNotification);
    const HttpResult result = ReaderRequest::withBodyAsUtf8(HttpTransport::send(request));
    if (options.activity)
        postActivity(NetworkActivityStopNotification);

    // With no reply there is only the error to log. The two authentication codes reach
    // authExpired(), which at present has no effect.
    if (!result.hasReply()) {
        const Error &error = result.error();
        if (options.authExpiredHook
            && (error.code() == UrlError::UserCancelledAuthentication
                || error.code() == UrlError::UserAuthenticationRequired))
            authExpired();
        DDLogInfo(QStringLiteral("error code: %1").arg(error.code()));
        DDLogInfo(QStringLiteral("error domain: %1").arg(error.domain()));
        DDLogInfo(QStringLiteral("error userinfo: %1").arg(userInfoForLog(error.userInfo())));
    } else if (options.logReplyBody) {
        DDLogVerbose(QStringLiteral("reply %1: %2")
                         .arg(result.reply().statusCode)
                         .arg(redactForLog(result.reply().body.left(2048))));
    } else {
        DDLogVerbose(QStringLiteral("reply %1: %2 bytes")
                         .arg(result.reply().statusCode)
                         .arg(result.reply().body.size()));
    }
    return result;
}

GoogleConnector::WriteMark GoogleConnector::writeMark() const
{
    // Begun is read first and raised after under-way: a write starting
    // meanwhile shows in one of the two.
    WriteMark mark;
    mark.begun = m_writesBegun.load();
    mark.underWay = m_writesUnderWay.load();
    return mark;
}

namespace {
// Writes to the subscriptions and their folders: subscribe, unsubscribe,
// rename, move, a folder's removal.
bool changesSubscriptions(const QString &address)
{
    return address.contains(QLatin1String("/reader/api/0/subscription/"))
        || address.contains(QLatin1String("/reader/api/0/disable-tag"));
}
} // namespace

// m_change is built from the address, so writes to subscriptions or disable-tag are counted apart
// among the user's changes.
GoogleConnector::WriteUnderWay::WriteUnderWay(GoogleConnector &connector, const QString &address)
    : m_connector(connector)
    , m_change(changesSubscriptions(address))
{
    ++m_connector.m_writesUnderWay;
    ++m_connector.m_writesBegun;
}

// Only the under-way count falls. Begun keeps rising, so a begun value larger than a mark's shows
// that a write started after that mark was taken.
GoogleConnector::WriteUnderWay::~WriteUnderWay()
{
    --m_connector.m_writesUnderWay;
}

QString GoogleConnector::getToken()
{
    HttpRequest request = ReaderRequest::get(
        ReaderRequest::readerUrl(QStringLiteral("/reader/api/0/token")), ReplyKind::Small);
    RequestOptions options;
    // The reply is the token itself.
    options.logReplyBody = false;
    const HttpResult result = sendRequest(request, options);
    // When there is no reply or the status is a token refusal, the answer is "". The caller then
    // sends an empty T= rather than skipping the request.
    if (!result.hasReply() || ReaderRequest::isTokenRefusal(result.reply().statusCode))
        return QStringLiteral("");
    // The body is answered as the token exactly as it came, without trimming.
    return QString::fromUtf8(result.reply().body);
}

QString GoogleConnector::encodedHexString(const QString &text)
{
    return ReaderEscaping::encodedHexString(text);
}

// The continuation id is set through the parser-facing override and read by the client, so both
// sides go through m_mutex.
QString GoogleConnector::_contid() const
{
    QMutexLocker locker(&m_mutex);
    return m_contid;
}

void GoogleConnector::set_contid(const QString &contid)
{
    QMutexLocker locker(&m_mutex);
    m_contid = contid;
}

bool GoogleConnector::shownehint() const
{
    QMutexLocker locker(&m_mutex);
    return m_shownehint;
}

void GoogleConnector::setShownehint(bool value)
{
    QMutexLocker locker(&m_mutex);
    m_shownehint = value;
}

} // namespace tavik
