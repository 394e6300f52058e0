#pragma once

#include "sharing/sendto/SharingSheets.h"

#include <QPointer>
#include <functional>

class QMessageBox;
class QWidget;

namespace tavik {

class AccountSheet;
class SendToController;
class TweetComposeSheet;
class TweetController;
class TwitterAuthSheet;

// The sharing sheets and alerts as window-modal dialogs on the main window,
// each opened with open() so that the event loop keeps running.
class SharingSheetsWidget : public SharingSheets
{
public:
    explicit SharingSheetsWidget(QWidget *window);
    ~SharingSheetsWidget() override;

    // The controllers the sheets report to; they are made after the sheets.
    void setControllers(SendToController *sendTo, TweetController *tweet);
    // Where the authorisation page's new windows go (http and https only).
    void setOpenExternally(std::function<void(const QUrl &)> open);

    void showAccountSheet(SendToServices::Account account) override;
    void showAlert(AlertStyle style, const QString &message,
                   const QString &informativeText) override;
    void showTwitterAuthorization(const QUrl &authorizeUrl) override;
    void endTwitterAuthorization() override;
    void showCompose(const QString &text) override;
    void setComposeBusy(bool busy) override;
    void closeCompose() override;
    void reopenCompose(const QString &text) override;
    void showUnsentTweet(const QString &message, const QString &informativeText,
                         const QString &text) override;

    AccountSheet *accountSheet() const;
    TwitterAuthSheet *authorizationSheet() const;
    TweetComposeSheet *composeSheet() const;

private:
    QMessageBox *openAlert(AlertStyle style, const QString &message,
                           const QString &informativeText, const QString &detailedText);

    QWidget *m_window;
    SendToController *m_sendTo = nullptr;
    TweetController *m_tweet = nullptr;
    std::function<void(const QUrl &)> m_openExternally;
    QPointer<AccountSheet> m_accountSheet;
    QPointer<TwitterAuthSheet> m_authSheet;
    QPointer<TweetComposeSheet> m_composeSheet;
};

} // namespace tavik
