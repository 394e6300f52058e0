#pragma once

#include <QString>
#include <QUrl>

namespace tavik {

// What the sign-in sheet asks of the window that shows it. The sheet's
// rules live in GTMOAuth2SheetSession; an implementation only carries them
// out (a web view in a dialog for the program, a recorder in tests).
class GTMOAuth2SignInPage
{
public:
    virtual ~GTMOAuth2SignInPage() = default;

    // Shows the window: as a sheet on its parent, or on its own.
    virtual void showWindow() = 0;
    // Takes the window away because the flow is done with it. A close report
    // of the window's own (GTMOAuth2SheetSession::windowWillClose) may follow.
    virtual void dismissWindow() = 0;

    virtual void loadRequest(const QUrl &url) = 0;
    virtual void loadHTMLString(const QString &html) = 0;

    virtual void setKeychainCheckboxHidden(bool hidden) = 0;
    virtual bool isKeychainCheckboxChecked() const = 0;

    // Hands a link to the desktop's browser.
    virtual void openInBrowser(const QUrl &url) = 0;
};

} // namespace tavik
