// How the reader service client obtains, keeps, hands out and drops the
// OAuth 2.0 authorisation that signs its requests.
#include "data/reader/ApplicationDelegatePort.h"
#include "data/reader/AuthSheetDelegate.h"
#include "data/reader/GoogleConnector.h"
#include "data/reader/ReaderLogLevel.h"
#include "data/reader/RevocationWorker.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"
#include "support/crypto/CryptoHashing.h"
#include "support/http/HttpTransport.h"
#include "support/logging/DDLog.h"
#include "support/logging/Redact.h"
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "support/oauth2/GTMOAuth2Keychain.h"
#include "support/oauth2/OAuth2Provider.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace {
std::atomic<int> &ddLogLevel = tavik::ReaderLogLevel::level();

// The reader service's API and the provider's URL shortener.
const QString SheetScope = QStringLiteral(
    "https://www.google.com/reader/api https://www.googleapis.com/auth/urlshortener");

// Nothing announces the start of quitting to a waiting thread, so waits are
// cut into slices after which quitting is checked. The sheet's end wakes the
// waiters at once; the slice bounds only how late they notice a quit.
constexpr int QuitCheckIntervalMs = 250;

bool isQuitting()
{
    return tavik::MainThread::isQuitting() || tavik::HttpTransport::isQuitting()
        || QThread::currentThread()->isInterruptionRequested();
}

// The sheet's end codes that mean "the user did not sign in" rather than
// "signing in failed on the way".
bool isCancellation(qint64 code)
{
    return code == -1000 || code == 1000 || code == -1012 || code == -1013;
}

const tavik::Error SheetClosedError(QStringLiteral("com.google.GTMOAuth2"), -1000);

std::shared_ptr<tavik::GTMOAuth2Authentication> keychainAuthorisation()
{
    return tavik::GTMOAuth2Keychain::authForGoogleFromKeychainForName(
        tavik::GoogleConnector::KeychainItemName, tavik::OAuth2Provider::clientID(),
        tavik::OAuth2Provider::clientSecret());
}

} // namespace

namespace tavik {

AuthSheetRequest GoogleConnector::authSheetRequest(QObject *parentWindow)
{
    AuthSheetRequest request;
    request.scope = SheetScope;
    request.clientID = OAuth2Provider::clientID();
    request.clientSecret = OAuth2Provider::clientSecret();
    request.keychainItemName = KeychainItemName;
    request.parentWindow = parentWindow;
    return request;
}

QString GoogleConnector::generateHashForString(const QString &text)
{
    return tavik::generateHashForString(text);
}

bool GoogleConnector::hasCancelledAuth() const
{
    QMutexLocker locker(&m_mutex);
    return m_hasCancelledAuth;
}

bool GoogleConnector::netWorkFailure() const
{
    QMutexLocker locker(&m_mutex);
    return m_netWorkFailure;
}

GoogleConnector::AuthPtr GoogleConnector::getAuth()
{
    AuthPtr auth;
    {
        QMutexLocker locker(&m_mutex);
        auth = m_auth;
    }
    if (!auth) {
        const AuthPtr stored = keychainAuthorisation();
        if (stored->canAuthorize()) {
            setAuthentication(stored);
            auth = stored;
        } else if (!waitForSheet()) {
            return nullptr;
        } else {
            QMutexLocker locker(&m_mutex);
            auth = m_auth;
        }
    }
    // Every holder of the client's authorisation gets it in this state. The
    // flag does not widen where the token goes: signing admits only the
    // configured endpoints, over https or plain http to a loopback address.
    if (auth)
        auth->setShouldAuthorizeAllRequests(true);
    return auth;
}

bool GoogleConnector::signInSettled() const
{
    return m_auth || m_hasCancelledAuth;
}

// One sheet serves every thread that finds no authorisation: the first one
// opens it, the others wait for its end with it.
bool GoogleConnector::waitForSheet()
{
    bool mustOpen = false;
    {
        QMutexLocker locker(&m_mutex);
        if (m_hasCancelledAuth)
            return false;
        if (m_auth)
            return true;
        // Checked before claiming the sheet: a thread that claims it must
        // open it, or the others would wait for a sheet nobody shows.
        if (isQuitting())
            return false;
        mustOpen = !m_sheetOpen;
        m_sheetOpen = true;
    }
    if (mustOpen && !showGoogleOAuth()) {
        // Quitting began before the sheet could open.
        QMutexLocker locker(&m_mutex);
        m_sheetOpen = false;
        m_signInChanged.wakeAll();
        return false;
    }
    if (MainThread::isMainThread())
        waitOnMainThread();
    else
        waitOnWorkerThread();
    QMutexLocker locker(&m_mutex);
    return m_auth != nullptr;
}

void GoogleConnector::waitOnWorkerThread()
{
    QMutexLocker locker(&m_mutex);
    if (!signInSettled() && m_sheetOpen)
        DDLogVerbose(QStringLiteral("sleeping thread..."));
    while (!signInSettled() && m_sheetOpen && !isQuitting())
        m_signInChanged.wait(&m_mutex, QuitCheckIntervalMs);
}

// The sheet needs the main thread's events; a nested event loop serves them
// until the sheet has ended, without spinning.
void GoogleConnector::waitOnMainThread()
{
    {
        QMutexLocker locker(&m_mutex);
        if (signInSettled() || !m_sheetOpen)
            return;
    }
    QEventLoop loop;
    QTimer quitCheck;
    // Also a backstop for a sheet whose end was reported from another thread,
    // which cannot quit this loop directly.
    QObject::connect(&quitCheck, &QTimer::timeout, &loop, [this, &loop] {
        QMutexLocker locker(&m_mutex);
        if (isQuitting() || signInSettled() || !m_sheetOpen)
            loop.quit();
    });
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop,
                     &QEventLoop::quit);
    quitCheck.start(QuitCheckIntervalMs);
    m_mainThreadWaits.append(&loop);
    loop.exec();
    m_mainThreadWaits.removeOne(&loop);
}

void GoogleConnector::sheetEnded()
{
    {
        QMutexLocker locker(&m_mutex);
        m_sheetOpen = false;
        m_signInChanged.wakeAll();
    }
    // The nested waits belong to the main thread, where sheets end.
    if (MainThread::isMainThread()) {
        for (QEventLoop *loop : std::as_const(m_mainThreadWaits))
            loop->quit();
    }
}

bool GoogleConnector::openSheet(const std::function<QObject *()> &parentWindow,
                                const AuthSheetPort::Completion &finished)
{
    std::shared_ptr<AuthSheetPort> port;
    {
        QMutexLocker locker(&m_portsMutex);
        port = m_sheetPort;
    }
    return MainThread::runSync([&] {
        if (!port) {
            // Without a sheet nobody can sign in: the same as a closed sheet.
            finished(nullptr, SheetClosedError);
            return;
        }
        port->beginSheet(authSheetRequest(parentWindow ? parentWindow() : nullptr), finished);
    });
}

bool GoogleConnector::showGoogleOAuth()
{
    std::shared_ptr<ApplicationDelegatePort> application;
    {
        QMutexLocker locker(&m_portsMutex);
        application = m_applicationDelegate;
    }
    return openSheet([application] { return application ? application->window() : nullptr; },
                     [this](AuthPtr auth, const Error &error) {
                         windowControllerFinishedWithAuth(auth, error);
                     });
}

void GoogleConnector::windowControllerFinishedWithAuth(const AuthPtr &auth, const Error &error)
{
    if (error.isNull() && auth) {
        DDLogInfo(QStringLiteral("authorized: %1").arg(auth->description()));
        DDLogInfo(QStringLiteral("eMail: %1").arg(auth->userEmail()));
        setAuthentication(auth);
    } else {
        DDLogWarn(QStringLiteral("Authentication error: %1").arg(error.description()));
        const QByteArray data = error.userInfo().value(QStringLiteral("data")).toByteArray();
        if (!data.isEmpty())
            DDLogWarn(redactForLog(data));
        {
            QMutexLocker locker(&m_mutex);
            m_hasCancelledAuth = true;
            m_netWorkFailure = !error.isNull() && !isCancellation(error.code());
        }
        setAuthentication(nullptr);
    }
    sheetEnded();
}

void GoogleConnector::setAuthentication(const AuthPtr &auth)
{
    {
        QMutexLocker locker(&m_mutex);
        m_auth = auth;
        m_signInChanged.wakeAll();
    }
    if (auth)
        recordAccount(auth->userEmail());
}

void GoogleConnector::recordAccount(const QString &email)
{
    if (email.isEmpty())
        return;
    bool changed = false;
    {
        QMutexLocker locker(&m_accountMutex);
        UserDefaults &defaults = UserDefaults::standardUserDefaults();
        const QString stored = defaults.stringForKey(QStringLiteral("googleID"));
        if (stored == email)
            return;
        changed = !stored.isEmpty();
        defaults.setString(QStringLiteral("googleID"), email);
        defaults.setString(QStringLiteral("googleIDHash"), generateHashForString(email));
        defaults.synchronize();
    }
    if (!changed)
        return;
    std::shared_ptr<ApplicationDelegatePort> application;
    {
        QMutexLocker locker(&m_portsMutex);
        application = m_applicationDelegate;
    }
    if (application)
        application->reloadDB();
}

bool GoogleConnector::getAuthWithoutSheet()
{
    {
        QMutexLocker locker(&m_mutex);
        if (m_auth)
            return true;
    }
    return keychainAuthorisation()->canAuthorize();
}

bool GoogleConnector::getAuthForDelegate(AuthSheetDelegate *delegate)
{
    {
        QMutexLocker locker(&m_mutex);
        if (m_auth)
            return true;
    }
    const AuthPtr stored = keychainAuthorisation();
    if (stored->canAuthorize()) {
        setAuthentication(stored);
        return true;
    }
    openSheet([delegate] { return delegate ? delegate->window() : nullptr; },
              [delegate](AuthPtr auth, const Error &error) {
                  if (delegate)
                      delegate->windowControllerFinishedWithAuth(auth, error);
              });
    return false;
}

bool GoogleConnector::getAuthForNewOAuth(AuthSheetDelegate *delegate)
{
    // The sheet opens in a window of its own.
    openSheet(nullptr, [delegate](AuthPtr auth, const Error &error) {
        if (delegate)
            delegate->newOAuthWindowControllerFinishedWithAuth(auth, error);
    });
    return true;
}

GoogleConnector::AuthPtr GoogleConnector::getAuthentication()
{
    {
        QMutexLocker locker(&m_mutex);
        if (!m_netWorkFailure)
            return m_auth;
        m_hasCancelledAuth = false;
    }
    return getAuth();
}

void GoogleConnector::dropAuthorisation()
{
    AuthPtr auth;
    {
        QMutexLocker locker(&m_mutex);
        auth = std::move(m_auth);
        m_auth = nullptr;
    }
    if (!auth)
        return;
    RevocationWorker::revokeTokenForGoogleAuthentication(auth);
    GTMOAuth2Keychain::removeAuthFromKeychainForName(KeychainItemName);
}

void GoogleConnector::markAuthExpired()
{
    dropAuthorisation();
}

void GoogleConnector::revokeAuthFromPrev()
{
    dropAuthorisation();
}

void GoogleConnector::resetCancelledAuth()
{
    QMutexLocker locker(&m_mutex);
    m_hasCancelledAuth = false;
}

void GoogleConnector::resetAuthForFailure()
{
    QMutexLocker locker(&m_mutex);
    if (m_netWorkFailure)
        m_hasCancelledAuth = false;
}

} // namespace tavik
