/*
 * Runs one sign-in sheet. The constructor makes a GTMOAuth2SignIn as a child; its web-request
 * callback shows or dismisses the page, and its finished callback ends the session. Window and
 * page events are forwarded to the sign-in, filtered by three flags: whether the window is shown,
 * whether the flow has ended at the page or was cancelled, and whether the caller's handler has
 * run or been dropped. begin() must come first. Code that continues after a call that can reach
 * the caller first checks a QPointer, because the caller may have deleted the session.
 */
#include "support/oauth2/GTMOAuth2SheetSession.h"

#include "support/logging/DDLog.h"
#include "support/logging/Redact.h"
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "support/oauth2/GTMOAuth2Keychain.h"
#include "support/oauth2/GTMOAuth2SignIn.h"
#include "support/oauth2/GTMOAuth2SignInPage.h"
#include "support/oauth2/GTMOAuth2SignInRules.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QTimer>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
}

namespace tavik {

namespace {
// The page loads once the window has had a moment to appear.
constexpr int InitialLoadDelayMs = 10;
} // namespace

GTMOAuth2SheetSession::GTMOAuth2SheetSession(std::shared_ptr<GTMOAuth2Authentication> auth,
                                             const QUrl &authorizationURL,
                                             const QString &keychainItemName,
                                             GTMOAuth2SignInPage *page, QObject *parent)
    : QObject(parent)
    , m_page(page)
    , m_keychainItemName(keychainItemName)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    // The session is both delegate and parent, so the sign-in calls back only while the session
    // exists and is deleted with it.
    m_signIn = new GTMOAuth2SignIn(
        std::move(auth), authorizationURL, this,
        [this](GTMOAuth2SignIn *, const QUrl &request) { displayRequest(request); },
        [this](GTMOAuth2SignIn *, const std::shared_ptr<GTMOAuth2Authentication> &finishedAuth,
               const Error &error) { finishedWithAuth(finishedAuth, error); },
        this);
}

GTMOAuth2SheetSession::~GTMOAuth2SheetSession()
{
    // A session deleted mid-flow cancels instead of reporting. The caller's handler is dropped
    // first, and the sign-in's request to close the page still reaches m_page.
    if (!m_hasCalledFinished)
        cancelSigningIn();
}

std::shared_ptr<GTMOAuth2Authentication> GTMOAuth2SheetSession::authentication() const
{
    return m_signIn->authentication();
}

QString GTMOAuth2SheetSession::clockIncorrectPageHTML(const QDateTime &now)
{
    const QString message
        = QCoreApplication::translate("GTMOAuth2SheetSession", "System Clock Incorrect");
    // Both strings are HTML-escaped because translated and locale text go straight into the
    // markup.
    const QString date = QLocale().toString(now.toLocalTime(), QLocale::LongFormat);
    return QStringLiteral("<html><body><div align=center><font size='7'>&#x231A; ?<br><i>%1</i>"
                          "<br>%2</font></div></body></html>")
        .arg(message.toHtmlEscaped(), date.toHtmlEscaped());
}

void GTMOAuth2SheetSession::begin(FinishedHandler finished)
{
    m_finished = std::move(finished);
    m_hasDoneFinalRedirect = false;
    m_hasCalledFinished = false;
    // startSigningIn calls displayRequest from inside itself, so the window is shown before begin
    // returns.
    m_signIn->startSigningIn();
}

void GTMOAuth2SheetSession::cancelSigningIn()
{
    // The flag is set before the cancel so that nothing the cancel triggers reaches the handler.
    // Marking the final redirect last keeps a later window close from reporting -1000.
    m_hasCalledFinished = true;
    m_finished = nullptr;
    m_signIn->cancelSigningIn();
    m_hasDoneFinalRedirect = true;
}

void GTMOAuth2SheetSession::closeWindow()
{
    const QPointer<GTMOAuth2SheetSession> self(this);
    // A premature close reports -1000 to the caller, who may delete this session. The shown flag
    // is cleared before dismissing, so a windowWillClose caused by the dismissal reports nothing a
    // second time.
    handlePrematureWindowClose();
    if (!self)
        return;
    m_isWindowShown = false;
    m_page->dismissWindow();
}

void GTMOAuth2SheetSession::windowWillClose()
{
    // After closeWindow, or after a dismissal the sign-in asked for, this flag is already false,
    // so each close is reported at most once.
    if (!m_isWindowShown)
        return;
    m_isWindowShown = false;
    handlePrematureWindowClose();
}

void GTMOAuth2SheetSession::handlePrematureWindowClose()
{
    if (m_hasDoneFinalRedirect)
        return;
    m_hasDoneFinalRedirect = true;
    m_signIn->windowWasClosed();
}

bool GTMOAuth2SheetSession::pageWillLoadRequest(const QUrl &url)
{
    // Once the flow has ended, every request may load without being checked.
    if (m_hasDoneFinalRedirect)
        return false;
    // Only a redirect to the registered redirect URI is blocked; the sign-in takes that URL's
    // query as the response and handles it.
    if (!m_signIn->requestRedirectedToRequest(url))
        return false;
    m_hasDoneFinalRedirect = true;
    return true;
}

void GTMOAuth2SheetSession::pageTitleChanged(const QString &title, const QUrl &pageURL)
{
    if (title.isEmpty())
        return;
    const QPointer<GTMOAuth2SheetSession> self(this);
    // titleChanged may end the flow, and the caller may then delete this session, so
    // cookiesChanged runs only if the session survived.
    m_signIn->titleChanged(title, pageURL);
    if (self)
        m_signIn->cookiesChanged();
}

void GTMOAuth2SheetSession::pageLoadFailed(const Error &error)
{
    m_signIn->loadFailedWithError(error);
}

void GTMOAuth2SheetSession::pageRequestedNewWindow(const QUrl &url)
{
    // A caller's handler takes every new-window request unchecked. Without one, only URLs the
    // rules allow reach the browser, and refused ones are logged with the address redacted.
    if (m_externalRequestHandler) {
        m_externalRequestHandler(url);
        return;
    }
    if (!GTMOAuth2SignInRules::mayOpenInBrowser(url)) {
        DDLogWarn(QStringLiteral("Sign-in page: not opening %1 outside the sheet")
                      .arg(redactUrlForLog(url)));
        return;
    }
    m_page->openInBrowser(url);
}

void GTMOAuth2SheetSession::displayRequest(const QUrl &request)
{
    // An empty URL is the sign-in's closeTheWindow, not a page to show.
    if (request.isEmpty()) {
        m_isWindowShown = false;
        m_page->dismissWindow();
        return;
    }
    m_initialRequest = request;
    m_page->showWindow();
    m_isWindowShown = true;
    showInitialPage();
}

void GTMOAuth2SheetSession::showInitialPage()
{
    if (!m_initialHTMLString.isEmpty())
        m_page->loadHTMLString(m_initialHTMLString);

    const QDateTime now = m_clock();
    // With an implausible clock the provider's page is never requested: the clock page replaces
    // it, and no delayed load is scheduled.
    if (!GTMOAuth2SignInRules::isSystemClockPlausible(now)) {
        // The flow can now only end by the user closing the window.
        m_page->setKeychainCheckboxHidden(true);
        m_page->loadHTMLString(clockIncorrectPageHTML(now));
        return;
    }
    m_page->setKeychainCheckboxHidden(!shouldUseKeychain());
    // The flags are checked again when the timer fires, so a window closed or a flow ended within
    // the 10 ms loads nothing.
    QTimer::singleShot(InitialLoadDelayMs, this, [this] {
        if (m_isWindowShown && !m_hasDoneFinalRedirect)
            m_page->loadRequest(m_initialRequest);
    });
}

void GTMOAuth2SheetSession::finishedWithAuth(const std::shared_ptr<GTMOAuth2Authentication> &auth,
                                             const Error &error)
{
    if (m_hasCalledFinished)
        return;
    m_hasCalledFinished = true;

    // Only a success with an item name touches the keychain. The authentication is saved when the
    // box is checked and it can authorize; otherwise any item under that name is removed, so an
    // unchecked box also forgets an earlier sign-in.
    if (error.isNull() && shouldUseKeychain()) {
        if (m_page->isKeychainCheckboxChecked() && auth->canAuthorize())
            GTMOAuth2Keychain::saveAuthToKeychainForName(m_keychainItemName, auth);
        else
            GTMOAuth2Keychain::removeAuthFromKeychainForName(m_keychainItemName);
    }

    // The handler is moved out before the call because it may delete this session; nothing of the
    // session is touched after it runs.
    const FinishedHandler finished = std::move(m_finished);
    m_finished = nullptr;
    if (finished)
        finished(auth, error);
}

} // namespace tavik
