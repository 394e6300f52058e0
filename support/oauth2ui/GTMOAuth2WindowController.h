#pragma once

#include "platform/Error.h"
#include "support/oauth2/GTMOAuth2SignInPage.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>

class QCheckBox;
class QWebEngineProfile;
class QWebEngineView;
class QWidget;

namespace tavik {

class GTMOAuth2Authentication;
class GTMOAuth2SheetSession;
class GTMOAuth2SignIn;
class GTMOAuth2WebPage;
class GTMOAuth2Window;

// The OAuth 2.0 sign-in sheet: the provider's page in a window-modal dialog
// on the given window. Each sheet has a private, initially empty cookie jar
// (an off-the-record web profile of its own), so the page always starts
// signed out and leaves nothing behind. When the flow ends the account is
// saved to the keychain (check box on) or removed from it (check box off),
// and the caller is called back exactly once; closing the window gives
// -1000, cancelSigningIn() calls nobody.
//
// The window is a child of the parent window, like a sheet: when the parent
// goes before the flow has ended, the flow ends with -1000 (once the parent is
// gone); when it goes while the tokens are being fetched, the flow goes on and
// the check box counts as it was last seen.
//
// Main thread only. Delete the controller with deleteLater(), also from its
// callback; deleting it earlier cancels the sign-in.
class GTMOAuth2WindowController : public QObject, private GTMOAuth2SignInPage
{
    Q_OBJECT

public:
    using FinishedSelector = std::function<void(
        GTMOAuth2WindowController *controller, const std::shared_ptr<GTMOAuth2Authentication> &auth,
        const Error &error)>;
    using CompletionHandler = std::function<void(
        const std::shared_ptr<GTMOAuth2Authentication> &auth, const Error &error)>;
    using ExternalRequestSelector
        = std::function<void(GTMOAuth2WindowController *controller, const QUrl &url)>;

    // A standard authentication for the provider (its token URL, the
    // out-of-band redirect URI, this client and scope) at the provider's
    // authorisation URL.
    GTMOAuth2WindowController(const QString &scope, const QString &clientID,
                              const QString &clientSecret, const QString &keychainItemName,
                              QObject *parent = nullptr);
    GTMOAuth2WindowController(std::shared_ptr<GTMOAuth2Authentication> auth,
                              const QUrl &authorizationURL, const QString &keychainItemName,
                              QObject *parent = nullptr);
    ~GTMOAuth2WindowController() override;

    // Starts the flow and returns at once. With a parent window the sheet is
    // window-modal on it, otherwise a window of its own. The callback is
    // made while `delegate` (when given) exists.
    void signInSheetModalForWindow(QWidget *parentWindow, QObject *delegate,
                                   FinishedSelector finishedSelector);
    void signInSheetModalForWindow(QWidget *parentWindow, CompletionHandler completionHandler);
    void cancelSigningIn();
    // The close button: ends the flow with -1000 unless it has ended already.
    void closeWindow();

    std::shared_ptr<GTMOAuth2Authentication> authentication() const;
    GTMOAuth2SignIn *signIn() const;
    double networkLossTimeoutInterval() const;
    void setNetworkLossTimeoutInterval(double seconds);
    bool shouldUseKeychain() const;
    QString keychainItemName() const;
    void setKeychainItemName(const QString &name);
    QString initialHTMLString() const;
    void setInitialHTMLString(const QString &html);
    QUrl initialRequest() const;
    // On: the sheet's cookies persist in one profile of the process, shared
    // by every sheet that asks for it. Set before the sheet is shown.
    bool shouldPersistUser() const { return m_shouldPersistUser; }
    void setShouldPersistUser(bool persist) { m_shouldPersistUser = persist; }
    // Kept for callers that ask; a window-modal dialog never blocks quitting.
    bool shouldAllowApplicationTermination() const { return m_shouldAllowApplicationTermination; }
    void setShouldAllowApplicationTermination(bool allow)
    {
        m_shouldAllowApplicationTermination = allow;
    }
    void setExternalRequestSelector(ExternalRequestSelector selector);
    QVariant userData() const { return m_userData; }
    void setUserData(const QVariant &userData) { m_userData = userData; }
    QVariant propertyForKey(const QString &key) const { return m_properties.value(key); }
    // An invalid value removes the key.
    void setPropertyForKey(const QString &key, const QVariant &value);

    GTMOAuth2Window *window() const { return m_window; }
    QWebEngineView *webView() const;
    QCheckBox *keychainCheckbox() const;
    QWidget *sheetModalForWindow() const { return m_sheetModalForWindow; }

    // --- The keychain (see GTMOAuth2Keychain) -------------------------------------
    static QString prefsKeyForName(const QString &keychainItemName);
    static bool saveAuthToKeychainForName(const QString &keychainItemName,
                                          const std::shared_ptr<GTMOAuth2Authentication> &auth);
    static bool removeAuthFromKeychainForName(const QString &keychainItemName);
    static std::shared_ptr<GTMOAuth2Authentication>
    authForGoogleFromKeychainForName(const QString &keychainItemName, const QString &clientID,
                                     const QString &clientSecret);
    static bool authorizeFromKeychainForName(const QString &keychainItemName,
                                             const std::shared_ptr<GTMOAuth2Authentication> &auth);
    static void
    revokeTokenForGoogleAuthentication(const std::shared_ptr<GTMOAuth2Authentication> &auth);

private:
    void start(QWidget *parentWindow);
    void finished(const std::shared_ptr<GTMOAuth2Authentication> &auth, const Error &error);
    void ensurePage();
    void windowDestroyed();
    static QWebEngineProfile *persistentProfile();

    // GTMOAuth2SignInPage
    void showWindow() override;
    void dismissWindow() override;
    void loadRequest(const QUrl &url) override;
    void loadHTMLString(const QString &html) override;
    void setKeychainCheckboxHidden(bool hidden) override;
    bool isKeychainCheckboxChecked() const override;
    void openInBrowser(const QUrl &url) override;

    QPointer<GTMOAuth2Window> m_window;
    // The sheet's own off-the-record profile; the persistent one belongs to
    // the process.
    std::unique_ptr<QWebEngineProfile> m_ownProfile;
    QPointer<GTMOAuth2WebPage> m_page;
    GTMOAuth2SheetSession *m_session = nullptr;
    // The check box outlives the window in this: a window that went with its
    // parent while the tokens were being fetched still decides the keychain.
    bool m_keychainCheckboxChecked = true;
    QPointer<QWidget> m_sheetModalForWindow;
    QPointer<QObject> m_delegate;
    bool m_hasDelegate = false;
    FinishedSelector m_finishedSelector;
    CompletionHandler m_completionBlock;
    bool m_shouldPersistUser = false;
    bool m_shouldAllowApplicationTermination = false;
    QVariant m_userData;
    QVariantMap m_properties;
};

} // namespace tavik
