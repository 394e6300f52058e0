#pragma once

#include "sharing/sendto/SendToServices.h"

#include <QString>
#include <QUrl>

namespace tavik {

// The sheets and alerts of the sharing actions, window-modal on the main
// window; the widgets implement it. Every call comes on the main thread, and
// each sheet reports its end to the controller that opened it.
class SharingSheets
{
public:
    virtual ~SharingSheets() = default;

    enum class AlertStyle { Warning, Informational };

    // The account sheet of a read-later, bookmark or note service: name (the
    // service's account default, which the field reads and writes), hidden
    // password, "save in keyring" (on to begin with). OK ends with
    // SendToController::accountSheetConfirmed, Cancel with
    // SendToController::accountSheetCancelled.
    virtual void showAccountSheet(SendToServices::Account account) = 0;

    // One "OK" button; the message and informative text arrive translated.
    virtual void showAlert(AlertStyle style, const QString &message, const QString &informativeText)
        = 0;

    // The authorisation sheet on the service's authorise page. After every
    // finished load it calls TweetController::authorizationPageLoaded with
    // the address; it ends with TweetController::authorizationSheetEnded
    // (100 for an authorisation, any other code for Cancel).
    virtual void showTwitterAuthorization(const QUrl &authorizeUrl) = 0;
    // Ends that sheet with code 100 (the callback address was reached).
    virtual void endTwitterAuthorization() = 0;

    // The compose sheet with its text (the include-link check box on); its
    // buttons call TweetController's tweetThisTweet and tweetThisCancel.
    virtual void showCompose(const QString &text) = 0;
    virtual void setComposeBusy(bool busy) = 0;
    virtual void closeCompose() = 0;
    // After a failed send: the sheet, no longer busy, with the user's text:
    // still open, it keeps what it shows; closed meanwhile, it opens again
    // with `text`.
    virtual void reopenCompose(const QString &text) = 0;
    // After a failed send whose sheet was cancelled while the user has gone
    // on to a newer draft: a warning alert that holds the unsent text for
    // the user to copy, leaving the open sheet and its text as they are.
    virtual void showUnsentTweet(const QString &message, const QString &informativeText,
                                 const QString &text)
        = 0;
};

} // namespace tavik
