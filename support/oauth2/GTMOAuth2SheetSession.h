#pragma once

#include "platform/Error.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

namespace tavik {

class GTMOAuth2Authentication;
class GTMOAuth2SignIn;
class GTMOAuth2SignInPage;

// The sign-in sheet without its widgets: it shows the authorisation page
// through a GTMOAuth2SignInPage, passes the page's events to its
// GTMOAuth2SignIn, refuses to start with a clock that cannot be right, and
// at the end updates the keychain and calls back exactly once. Closing the
// window early ends the flow with -1000; cancelling calls nobody back.
//
// The window controller owns one; tests drive one with a recording page.
// Main thread only, like the window. Delete it with deleteLater() when it
// may be inside one of its callbacks.
class GTMOAuth2SheetSession : public QObject
{
    Q_OBJECT

public:
    using FinishedHandler = std::function<void(const std::shared_ptr<GTMOAuth2Authentication> &auth,
                                               const Error &error)>;
    using ExternalRequestHandler = std::function<void(const QUrl &url)>;
    using Clock = std::function<QDateTime()>;

    // The page must outlive the session. An empty item name keeps the
    // keychain out of it.
    GTMOAuth2SheetSession(std::shared_ptr<GTMOAuth2Authentication> auth,
                          const QUrl &authorizationURL, const QString &keychainItemName,
                          GTMOAuth2SignInPage *page, QObject *parent = nullptr);
    ~GTMOAuth2SheetSession() override;

    // Shows the page and returns at once; `finished` runs once, unless the
    // sign-in is cancelled.
    void begin(FinishedHandler finished);
    void cancelSigningIn();
    // The window's close button.
    void closeWindow();

    // --- What the window reports ------------------------------------------------
    // The window is closing, for whatever reason.
    void windowWillClose();
    // A request the page is about to load; true when it must not be loaded.
    bool pageWillLoadRequest(const QUrl &url);
    // The main frame's title and address.
    void pageTitleChanged(const QString &title, const QUrl &pageURL);
    // A load failed; the error names the URL under GTMOAuth2SignIn::FailingURLKey.
    void pageLoadFailed(const Error &error);
    // The page asked for a new window, which is never opened here.
    void pageRequestedNewWindow(const QUrl &url);

    // --- Accessors ---------------------------------------------------------------
    GTMOAuth2SignIn *signIn() const { return m_signIn; }
    std::shared_ptr<GTMOAuth2Authentication> authentication() const;
    QString keychainItemName() const { return m_keychainItemName; }
    void setKeychainItemName(const QString &name) { m_keychainItemName = name; }
    bool shouldUseKeychain() const { return !m_keychainItemName.isEmpty(); }
    QString initialHTMLString() const { return m_initialHTMLString; }
    void setInitialHTMLString(const QString &html) { m_initialHTMLString = html; }
    QUrl initialRequest() const { return m_initialRequest; }
    bool isWindowShown() const { return m_isWindowShown; }
    bool hasDoneFinalRedirect() const { return m_hasDoneFinalRedirect; }
    bool hasCalledFinished() const { return m_hasCalledFinished; }
    // Hands new-window requests to the caller instead of the browser.
    void setExternalRequestHandler(ExternalRequestHandler handler)
    {
        m_externalRequestHandler = std::move(handler);
    }
    // Where the clock check reads the time; the system clock by default.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // The page shown instead of the provider's when the clock is wrong.
    static QString clockIncorrectPageHTML(const QDateTime &now);

private:
    void displayRequest(const QUrl &request);
    void showInitialPage();
    void finishedWithAuth(const std::shared_ptr<GTMOAuth2Authentication> &auth, const Error &error);
    void handlePrematureWindowClose();

    GTMOAuth2SignIn *m_signIn = nullptr;
    GTMOAuth2SignInPage *m_page = nullptr;
    QString m_keychainItemName;
    QString m_initialHTMLString;
    QUrl m_initialRequest;
    FinishedHandler m_finished;
    ExternalRequestHandler m_externalRequestHandler;
    Clock m_clock;
    bool m_isWindowShown = false;
    bool m_hasDoneFinalRedirect = false;
    bool m_hasCalledFinished = false;
};

} // namespace tavik
