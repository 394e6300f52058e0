#pragma once

#include <QString>

namespace tavik {

// The three dialogs of the older password sign-in. Each is called on a
// worker thread and shows its dialog on the main thread, waiting for it.
class PasswordPromptPort
{
public:
    struct PasswordAnswer
    {
        bool cancelled = true;
        QString password;
        bool saveToKeychain = false;
        // The user asked to sign in with another account.
        bool changeAccount = false;
        QString captcha;
    };

    virtual ~PasswordPromptPort() = default;

    // The account's e-mail address; empty when the user cancelled.
    virtual QString showAskForGoogleIDOnMain() = 0;
    // The password for `account`; `captchaURL` is set when the service asked
    // for a captcha.
    virtual PasswordAnswer showAskForGooglePWOnMain(const QString &account,
                                                    const QString &captchaURL)
        = 0;
    // An alert for the service's error code ("BadAuthentication", ...).
    virtual void showAskForGoogleErrorOnMain(const QString &errorCode) = 0;
};

} // namespace tavik
