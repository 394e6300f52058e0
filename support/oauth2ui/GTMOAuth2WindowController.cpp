/*
 * Runs an OAuth sign-in sheet by splitting the work. A GTMOAuth2SheetSession drives the flow,
 * while the controller implements GTMOAuth2SignInPage: it shows and hides the window, creates the
 * web page and its profile on demand, and passes page events (navigations, titles, load failures,
 * new-window requests) to the session. Callers store one callback through
 * signInSheetModalForWindow, which begins the session. The session's end comes back through
 * finished(), which clears that state and calls out. The check box is mirrored in a member, and
 * the window and page are held through QPointer, so either may vanish with the parent window.
 */
#include "support/oauth2ui/GTMOAuth2WindowController.h"

#include "support/logging/DDLog.h"
#include "support/logging/Redact.h"
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "support/oauth2/GTMOAuth2Keychain.h"
#include "support/oauth2/GTMOAuth2SheetSession.h"
#include "support/oauth2/GTMOAuth2SignIn.h"
#include "support/oauth2ui/GTMOAuth2WebPage.h"
#include "support/oauth2ui/GTMOAuth2Window.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QPushButton>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
}

namespace tavik {

namespace {
// The one profile of sheets whose cookies are to persist.
const QString PersistentProfileName = QStringLiteral("GTMOAuth2");
const QString LoadErrorDomain = QStringLiteral("QWebEngineLoadingInfo");
} // namespace

// Delegates to the general constructor, with the standard authentication and authorization URL
// taken from GTMOAuth2SignIn.
GTMOAuth2WindowController::GTMOAuth2WindowController(const QString &scope, const QString &clientID,
                                                     const QString &clientSecret,
                                                     const QString &keychainItemName,
                                                     QObject *parent)
    : GTMOAuth2WindowController(
        GTMOAuth2SignIn::standardGoogleAuthenticationForScope(scope, clientID, clientSecret),
        GTMOAuth2SignIn::googleAuthorizationURL(), keychainItemName, parent)
{ }

GTMOAuth2WindowController::GTMOAuth2WindowController(std::shared_ptr<GTMOAuth2Authentication> auth,
                                                     const QUrl &authorizationURL,
                                                     const QString &keychainItemName,
                                                     QObject *parent)
    : QObject(parent)
    , m_window(new GTMOAuth2Window)
{
    // The session is given this controller, which implements GTMOAuth2SignInPage, and is deleted
    // explicitly in the destructor, before the window.
    m_session = new GTMOAuth2SheetSession(std::move(auth), authorizationURL, keychainItemName, this,
                                          this);
    // Seeded from the box, which the window's constructor checks, then kept in step through
    // toggled, so the last value survives the window's destruction.
    m_keychainCheckboxChecked = m_window->keychainCheckbox()->isChecked();
    connect(m_window->keychainCheckbox(), &QCheckBox::toggled, this,
            [this](bool checked) { m_keychainCheckboxChecked = checked; });
    // A user close (reject) goes straight to the session, which decides whether the flow ends.
    connect(m_window, &GTMOAuth2Window::windowWillClose, m_session,
            &GTMOAuth2SheetSession::windowWillClose);
    // Fires when the window is deleted, either by the destructor (which disconnects first) or
    // along with the parent it was reparented to.
    connect(m_window, &QObject::destroyed, this, &GTMOAuth2WindowController::windowDestroyed);
    connect(m_window->webCloseButton(), &QPushButton::clicked, this,
            &GTMOAuth2WindowController::closeWindow);
    connect(m_window->webBackButton(), &QPushButton::clicked, m_window->webView(),
            &QWebEngineView::back);
}

GTMOAuth2WindowController::~GTMOAuth2WindowController()
{
    // The page's and the window's reports go to the session: they are cut
    // before the session goes, and the session (which may still close the
    // window while it cancels) goes before the window. The page goes with
    // the window, before its profile.
    if (m_page) {
        // The lambdas connected in ensurePage and the two page callbacks capture this and call
        // into m_session, so they are cut before the session is deleted.
        disconnect(m_page, nullptr, this, nullptr);
        m_page->setNavigationFilter(nullptr);
        m_page->setNewWindowHandler(nullptr);
    }
    if (m_window) {
        disconnect(m_window, nullptr, this, nullptr);
        disconnect(m_window, nullptr, m_session, nullptr);
    }
    delete m_session;
    m_session = nullptr;
    // If the window already went with its parent, the QPointer reads null and the delete does
    // nothing.
    delete m_window;
    m_ownProfile.reset();
}

// --- Starting and ending ---------------------------------------------------------

void GTMOAuth2WindowController::signInSheetModalForWindow(QWidget *parentWindow, QObject *delegate,
                                                          FinishedSelector finishedSelector)
{
    m_delegate = delegate;
    // Kept separately because the QPointer reads null both when no delegate was given and when the
    // delegate was destroyed; finished() must tell the two apart.
    m_hasDelegate = delegate != nullptr;
    m_finishedSelector = std::move(finishedSelector);
    start(parentWindow);
}

void GTMOAuth2WindowController::signInSheetModalForWindow(QWidget *parentWindow,
                                                          CompletionHandler completionHandler)
{
    m_completionBlock = std::move(completionHandler);
    start(parentWindow);
}

void GTMOAuth2WindowController::start(QWidget *parentWindow)
{
    // Stored for showWindow, which reparents the dialog onto it. It is a QPointer, so a parent
    // destroyed before then reads null and the sheet opens as a window of its own.
    m_sheetModalForWindow = parentWindow;
    // The session reports the end through this lambda; finished() is the only place that calls the
    // caller back.
    m_session->begin([this](const std::shared_ptr<GTMOAuth2Authentication> &auth,
                            const Error &error) { finished(auth, error); });
}

void GTMOAuth2WindowController::finished(const std::shared_ptr<GTMOAuth2Authentication> &auth,
                                         const Error &error)
{
    // Both callbacks are moved out and every stored field is cleared before either is called. A
    // callback that starts a new sign-in or schedules deleteLater therefore finds no old state,
    // and a second report calls nobody.
    const FinishedSelector finishedSelector = std::move(m_finishedSelector);
    const CompletionHandler completionBlock = std::move(m_completionBlock);
    // Example: if a delegate was given and has since been destroyed, m_hasDelegate is true and
    // m_delegate is null. delegateAlive is then false and the selector is skipped; the completion
    // handler is not tied to any delegate.
    const bool delegateAlive = !m_hasDelegate || m_delegate;
    m_finishedSelector = nullptr;
    m_completionBlock = nullptr;
    m_delegate = nullptr;
    m_sheetModalForWindow = nullptr;
    if (finishedSelector && delegateAlive)
        finishedSelector(this, auth, error);
    if (completionBlock)
        completionBlock(auth, error);
}

void GTMOAuth2WindowController::cancelSigningIn()
{
    // Clearing the callbacks before the session cancels means any end that the session then
    // reports through finished() calls nobody.
    m_finishedSelector = nullptr;
    m_completionBlock = nullptr;
    m_delegate = nullptr;
    m_session->cancelSigningIn();
}

void GTMOAuth2WindowController::closeWindow()
{
    m_session->closeWindow();
}

// --- Accessors -------------------------------------------------------------------

std::shared_ptr<GTMOAuth2Authentication> GTMOAuth2WindowController::authentication() const
{
    // These accessors read or write the session's state; the controller keeps no copy of it.
    return m_session->authentication();
}

GTMOAuth2SignIn *GTMOAuth2WindowController::signIn() const
{
    return m_session->signIn();
}

double GTMOAuth2WindowController::networkLossTimeoutInterval() const
{
    return signIn()->networkLossTimeoutInterval();
}

void GTMOAuth2WindowController::setNetworkLossTimeoutInterval(double seconds)
{
    signIn()->setNetworkLossTimeoutInterval(seconds);
}

bool GTMOAuth2WindowController::shouldUseKeychain() const
{
    return m_session->shouldUseKeychain();
}

QString GTMOAuth2WindowController::keychainItemName() const
{
    return m_session->keychainItemName();
}

void GTMOAuth2WindowController::setKeychainItemName(const QString &name)
{
    m_session->setKeychainItemName(name);
}

QString GTMOAuth2WindowController::initialHTMLString() const
{
    return m_session->initialHTMLString();
}

void GTMOAuth2WindowController::setInitialHTMLString(const QString &html)
{
    m_session->setInitialHTMLString(html);
}

QUrl GTMOAuth2WindowController::initialRequest() const
{
    return m_session->initialRequest();
}

void GTMOAuth2WindowController::setExternalRequestSelector(ExternalRequestSelector selector)
{
    // A null selector clears the handler outright; wrapping it would install a non-empty handler
    // whose call throws std::bad_function_call.
    if (!selector) {
        m_session->setExternalRequestHandler(nullptr);
        return;
    }
    // Adapts the session's URL-only handler to the selector's signature by passing this controller
    // first; the lambda holds its own copy of the selector.
    m_session->setExternalRequestHandler(
        [this, selector](const QUrl &url) { selector(this, url); });
}

void GTMOAuth2WindowController::setPropertyForKey(const QString &key, const QVariant &value)
{
    // A missing key reads back through propertyForKey as an invalid QVariant, the same value that
    // was set.
    if (value.isValid())
        m_properties.insert(key, value);
    else
        m_properties.remove(key);
}

QWebEngineView *GTMOAuth2WindowController::webView() const
{
    // Null once the window has gone with its parent window, because m_window is a QPointer.
    return m_window ? m_window->webView() : nullptr;
}

QCheckBox *GTMOAuth2WindowController::keychainCheckbox() const
{
    return m_window ? m_window->keychainCheckbox() : nullptr;
}

// --- The page ----------------------------------------------------------------------

QWebEngineProfile *GTMOAuth2WindowController::persistentProfile()
{
    // One per process: two profiles on the same storage would fight over its
    // files. It goes with the application object.
    static QPointer<QWebEngineProfile> profile;
    // Null on first use, and again after the profile has been destroyed; a new one is then built
    // rather than a dangling pointer returned.
    if (!profile)
        profile = new QWebEngineProfile(PersistentProfileName, QCoreApplication::instance());
    return profile;
}

void GTMOAuth2WindowController::windowDestroyed()
{
    // The window went with its parent, which is still being destroyed: the
    // callback waits until it is gone. Ends the flow only while the page is
    // still up (the session tells).
    QMetaObject::invokeMethod(
        this, [this] { m_session->windowWillClose(); }, Qt::QueuedConnection);
}

void GTMOAuth2WindowController::ensurePage()
{
    // Builds the page at most once per window. The page needs the web view as its parent, so
    // nothing happens after the window is gone.
    if (m_page || !m_window)
        return;
    QWebEngineProfile *profile = nullptr;
    // Read only here: once the page exists, the early return keeps its profile, so changing
    // shouldPersistUser after the first show or load has no effect.
    if (m_shouldPersistUser) {
        profile = persistentProfile();
    } else {
        // Without a storage name a profile is off the record: its cookies
        // live in memory and die with this sheet.
        if (!m_ownProfile)
            m_ownProfile = std::make_unique<QWebEngineProfile>();
        profile = m_ownProfile.get();
    }
    // Parented to the web view, so the page is deleted along with the window.
    m_page = new GTMOAuth2WebPage(profile, m_window->webView());
    // A true result from the session blocks the main-frame navigation (see
    // GTMOAuth2WebPage::acceptNavigationRequest).
    m_page->setNavigationFilter(
        [this](const QUrl &url) { return m_session->pageWillLoadRequest(url); });
    m_page->setNewWindowHandler(
        [this](const QUrl &url) { m_session->pageRequestedNewWindow(url); });
    // The session receives each title change together with the page's current URL.
    connect(m_page, &QWebEnginePage::titleChanged, this,
            [this](const QString &title) { m_session->pageTitleChanged(title, m_page->url()); });
    connect(m_page, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo &info) {
                // titleChanged fires only when the title differs, so a finished load reports the
                // title and URL again; a new page with an unchanged title still reaches the
                // session.
                if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
                    m_session->pageTitleChanged(m_page->title(), m_page->url());
                } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
                    DDLogInfo(QStringLiteral("Sign-in page: loading %1 failed: %2")
                                  .arg(redactUrlForLog(info.url()), info.errorString()));
                    // A failed load becomes an Error in the QWebEngineLoadingInfo domain. It
                    // carries Qt's error code, the message as its localized description, and the
                    // URL under FailingURLKey.
                    m_session->pageLoadFailed(
                        Error(LoadErrorDomain, info.errorCode(),
                              { { Error::LocalizedDescriptionKey, info.errorString() },
                                { GTMOAuth2SignIn::FailingURLKey, info.url() } }));
                }
            });
    m_window->webView()->setPage(m_page);
}

void GTMOAuth2WindowController::showWindow()
{
    // Once the window has gone with its parent, there is nothing to show.
    if (!m_window)
        return;
    // Created before showing, so the view already holds the page with the chosen profile.
    ensurePage();
    if (m_sheetModalForWindow) {
        // Qt::Dialog keeps the window a top-level dialog over the parent instead of embedding it
        // as a child widget. As a child, it is also destroyed with the parent, which triggers
        // windowDestroyed.
        m_window->setParent(m_sheetModalForWindow, Qt::Dialog);
        m_window->setWindowModality(Qt::WindowModal);
    } else {
        // Without a parent window, the sheet blocks no other window.
        m_window->setWindowModality(Qt::NonModal);
    }
    m_window->show();
}

void GTMOAuth2WindowController::dismissWindow()
{
    // Hides only; the window stays alive until the destructor or its parent deletes it.
    if (m_window)
        m_window->hide();
}

void GTMOAuth2WindowController::loadRequest(const QUrl &url)
{
    ensurePage();
    // m_page stays null when there is no window, and the load is dropped.
    if (m_page)
        m_page->load(url);
}

void GTMOAuth2WindowController::loadHTMLString(const QString &html)
{
    ensurePage();
    if (m_page)
        m_page->setHtml(html);
}

void GTMOAuth2WindowController::setKeychainCheckboxHidden(bool hidden)
{
    if (m_window)
        m_window->keychainCheckbox()->setHidden(hidden);
}

bool GTMOAuth2WindowController::isKeychainCheckboxChecked() const
{
    // Reads the mirror, not the widget, so the answer stays valid after the window is gone.
    return m_keychainCheckboxChecked;
}

void GTMOAuth2WindowController::openInBrowser(const QUrl &url)
{
    // Handed to the desktop's default handler for the URL, outside the sheet.
    QDesktopServices::openUrl(url);
}

// --- The keychain --------------------------------------------------------------------

QString GTMOAuth2WindowController::prefsKeyForName(const QString &keychainItemName)
{
    // These static keychain helpers only forward to GTMOAuth2Keychain and GTMOAuth2SignIn, so they
    // can be used without a controller.
    return GTMOAuth2Keychain::prefsKeyForName(keychainItemName);
}

bool GTMOAuth2WindowController::saveAuthToKeychainForName(
    const QString &keychainItemName, const std::shared_ptr<GTMOAuth2Authentication> &auth)
{
    return GTMOAuth2Keychain::saveAuthToKeychainForName(keychainItemName, auth);
}

bool GTMOAuth2WindowController::removeAuthFromKeychainForName(const QString &keychainItemName)
{
    return GTMOAuth2Keychain::removeAuthFromKeychainForName(keychainItemName);
}

std::shared_ptr<GTMOAuth2Authentication>
GTMOAuth2WindowController::authForGoogleFromKeychainForName(const QString &keychainItemName,
                                                            const QString &clientID,
                                                            const QString &clientSecret)
{
    return GTMOAuth2Keychain::authForGoogleFromKeychainForName(keychainItemName, clientID,
                                                               clientSecret);
}

bool GTMOAuth2WindowController::authorizeFromKeychainForName(
    const QString &keychainItemName, const std::shared_ptr<GTMOAuth2Authentication> &auth)
{
    return GTMOAuth2Keychain::authorizeFromKeychainForName(keychainItemName, auth);
}

void GTMOAuth2WindowController::revokeTokenForGoogleAuthentication(
    const std::shared_ptr<GTMOAuth2Authentication> &auth)
{
    GTMOAuth2SignIn::revokeTokenForGoogleAuthentication(auth);
}

} // namespace tavik
