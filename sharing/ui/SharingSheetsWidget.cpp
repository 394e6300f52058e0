/*
 * Implements the SharingSheets calls with Qt dialogs opened over one window: the account sheet,
 * the authorization web sheet, the tweet compose sheet and message boxes. Each sheet is held in a
 * QPointer, so a sheet that has been deleted reads as null. Showing an account or authorization
 * sheet deletes any earlier one first, while the compose sheet is created once and reused. Results
 * go to the controllers given by setControllers, and every callback checks them for null, so
 * nothing is reported while they are unset.
 */
#include "sharing/ui/SharingSheetsWidget.h"

#include "platform/UserDefaults.h"
#include "sharing/sendto/SendToController.h"
#include "sharing/twitter/TweetController.h"
#include "sharing/ui/AccountSheet.h"
#include "sharing/ui/TweetComposeSheet.h"
#include "sharing/ui/TwitterAuthSheet.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>

namespace tavik {

namespace {

// Scans the rows for the first one with this account; if none matches, the result is an empty
// string and the sheet's title and label are blank.
QString serviceName(SendToServices::Account account)
{
    for (const SendToServices::Row &row : SendToServices::rows()) {
        if (row.account == account)
            return row.name;
    }
    return QString();
}

} // namespace

SharingSheetsWidget::SharingSheetsWidget(QWidget *window)
    : m_window(window)
{ }

// Deletes only the sheets that are still alive; one already removed by deleteLater has left its
// QPointer null, and deleting null does nothing.
SharingSheetsWidget::~SharingSheetsWidget()
{
    delete m_accountSheet.data();
    delete m_authSheet.data();
    delete m_composeSheet.data();
}

AccountSheet *SharingSheetsWidget::accountSheet() const
{
    return m_accountSheet;
}

TwitterAuthSheet *SharingSheetsWidget::authorizationSheet() const
{
    return m_authSheet;
}

TweetComposeSheet *SharingSheetsWidget::composeSheet() const
{
    return m_composeSheet;
}

void SharingSheetsWidget::setControllers(SendToController *sendTo, TweetController *tweet)
{
    m_sendTo = sendTo;
    m_tweet = tweet;
}

void SharingSheetsWidget::setOpenExternally(std::function<void(const QUrl &)> open)
{
    m_openExternally = std::move(open);
}

void SharingSheetsWidget::showAccountSheet(SendToServices::Account account)
{
    // Deleting the previous sheet also drops its finished connection, so at most one account sheet
    // exists and a replaced one reports nothing.
    delete m_accountSheet.data();
    const QString key = SendToController::accountDefaultsKey(account);
    auto *sheet = new AccountSheet(m_window, serviceName(account),
                                   UserDefaults::standardUserDefaults().stringForKey(key));
    m_accountSheet = sheet;
    // The typed name is saved under the account's key on both Accept and Cancel. The controller
    // then gets name, password and keyring choice on Accept, and only the name on Cancel.
    QObject::connect(sheet, &QDialog::finished, sheet, [this, sheet, account, key](int result) {
        // The name field reads and writes the service's account setting.
        UserDefaults::standardUserDefaults().setString(key, sheet->name());
        if (m_sendTo) {
            if (result == QDialog::Accepted)
                m_sendTo->accountSheetConfirmed(account, sheet->name(), sheet->password(),
                                                sheet->saveInKeychain());
            else
                m_sendTo->accountSheetCancelled(account, sheet->name());
        }
        // The sheet is deleted later rather than here, because this code runs inside the sheet's
        // own finished signal.
        sheet->deleteLater();
    });
    // open() returns at once, so the result arrives only through the finished connection above.
    sheet->open();
}

void SharingSheetsWidget::showAlert(AlertStyle style, const QString &message,
                                    const QString &informativeText)
{
    openAlert(style, message, informativeText, QString());
}

void SharingSheetsWidget::showUnsentTweet(const QString &message, const QString &informativeText,
                                          const QString &text)
{
    openAlert(AlertStyle::Warning, message, informativeText, text);
}

QMessageBox *SharingSheetsWidget::openAlert(AlertStyle style, const QString &message,
                                            const QString &informativeText,
                                            const QString &detailedText)
{
    // Over an open compose sheet, the box is that sheet's: its text stays
    // where the user can go on with it once the box is closed.
    QWidget *parent = m_composeSheet && m_composeSheet->isVisible()
        ? static_cast<QWidget *>(m_composeSheet.data())
        : m_window;
    // The message is used both as the window title and as the main text.
    auto *box = new QMessageBox(style == AlertStyle::Warning ? QMessageBox::Warning
                                                             : QMessageBox::Information,
                                message, message, QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("sharingAlert"));
    box->setInformativeText(informativeText);
    // Servers' and articles' texts are shown as written, never as markup.
    box->setTextFormat(Qt::PlainText);
    // The informative label is found by Qt's internal object name; if no such label exists, this
    // step is skipped.
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    // Shown as plain text in a read-only field the user can copy from.
    if (!detailedText.isEmpty())
        box->setDetailedText(detailedText);
    box->setWindowModality(Qt::WindowModal);
    // The box deletes itself when it is closed, so the returned pointer is valid only until then.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}

void SharingSheetsWidget::showTwitterAuthorization(const QUrl &authorizeUrl)
{
    delete m_authSheet.data();
    // Each page load is reported to the tweet controller by URL, so the controller can tell when
    // authorization has reached its end page.
    auto *sheet = new TwitterAuthSheet(
        m_window,
        [this](const QUrl &url) {
            if (m_tweet)
                m_tweet->authorizationPageLoaded(url);
        },
        m_openExternally);
    m_authSheet = sheet;
    QObject::connect(sheet, &QDialog::finished, sheet, [this, sheet](int code) {
        if (m_tweet)
            m_tweet->authorizationSheetEnded(code);
        sheet->deleteLater();
    });
    // The sheet is window-modal over m_window, so a hidden window is shown first, then raised and
    // activated to bring the sheet to the front.
    if (m_window && !m_window->isVisible())
        m_window->show();
    if (m_window) {
        m_window->raise();
        m_window->activateWindow();
    }
    // The page starts loading before the sheet opens, so the first load may finish before the
    // sheet is visible.
    sheet->load(authorizeUrl);
    sheet->open();
}

void SharingSheetsWidget::endTwitterAuthorization()
{
    // done(100) emits finished(100), which the connection above passes to authorizationSheetEnded
    // before deleting the sheet. The Cancel button ends the sheet with 0 instead.
    if (m_authSheet)
        m_authSheet->done(100);
}

void SharingSheetsWidget::showCompose(const QString &text)
{
    // The compose sheet is created once; later calls reuse it, together with its handlers that
    // capture this.
    if (!m_composeSheet) {
        TweetComposeSheet::Handlers handlers;
        handlers.showUrl = [this](const QString &current, bool include) {
            return m_tweet ? m_tweet->tweetThisShowUrl(current, include) : current;
        };
        handlers.tweet = [this](const QString &current) {
            if (m_tweet)
                m_tweet->tweetThisTweet(current);
        };
        handlers.cancel = [this] {
            if (m_tweet)
                m_tweet->tweetThisCancel();
        };
        m_composeSheet = new TweetComposeSheet(m_window, handlers);
    }
    {
        // The box starts on, as the text starts with the link in it.
        const QSignalBlocker blocker(m_composeSheet->includeLinkBox());
        // Blocking signals keeps toggled from firing, which would otherwise send the old text
        // through showUrl and replace it before setTweetText runs.
        m_composeSheet->includeLinkBox()->setChecked(true);
    }
    m_composeSheet->setBusy(false);
    m_composeSheet->setTweetText(text);
    m_composeSheet->open();
}

void SharingSheetsWidget::setComposeBusy(bool busy)
{
    if (m_composeSheet)
        m_composeSheet->setBusy(busy);
}

void SharingSheetsWidget::reopenCompose(const QString &text)
{
    // A sheet that is still open keeps the user's edits; only the busy state is cleared.
    if (m_composeSheet && m_composeSheet->isVisible()) {
        m_composeSheet->setBusy(false);
        return;
    }
    // The check box keeps the state the user left it in: the text is theirs.
    if (!m_composeSheet) {
        // With no sheet yet, the full showCompose path runs, and it also checks the link box.
        showCompose(text);
        return;
    }
    m_composeSheet->setBusy(false);
    m_composeSheet->setTweetText(text);
    m_composeSheet->open();
}

void SharingSheetsWidget::closeCompose()
{
    // Closing with Accepted leaves the rejected signal silent, so the sheet's cancel handler is
    // not called.
    if (m_composeSheet && m_composeSheet->isVisible())
        m_composeSheet->done(QDialog::Accepted);
}

} // namespace tavik
