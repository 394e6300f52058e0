/*
 * Runs the send-to actions. A clicked row either opens a browser address or fills m_pending with
 * the item for its account service. checkAccount then takes the stored name and password, or the
 * account sheet supplies them through accountSheetConfirmed. Both paths end in save, which may
 * store the password and posts the copied pending item. report then tells the outcome by
 * notification or alert. Each blocking service or keychain call runs in the first lambda of
 * m_steps, and its result reaches the second lambda, which updates m_pending and the sheets.
 */
#include "sharing/sendto/SendToController.h"

#include "data/reader/ReaderEscaping.h"
#include "platform/UserDefaults.h"
#include "sharing/accounts/DiigoAPI.h"
#include "sharing/accounts/InstapaperAPI.h"
#include "sharing/accounts/ReaditlaterAPI.h"
#include "sharing/edam/EvernoteAPI.h"
#include "sharing/sendto/SendToItemChoice.h"
#include "sharing/sendto/SendToLinks.h"
#include "sharing/sendto/SharingHost.h"
#include "sharing/sendto/SharingSheets.h"
#include "support/crypto/Keychain.h"

#include <QCoreApplication>

namespace tavik {

using Account = SendToServices::Account;

namespace {

// Translations are looked up under the context "SendToController".
QString tr(const char *text)
{
    return QCoreApplication::translate("SendToController", text);
}

// None maps to a null string, so accountDefaultsKey(None) is "account" and keychainAccount(None,
// "bob") is "_bob".
QString serviceKey(Account account)
{
    switch (account) {
    case Account::Instapaper:
        return QStringLiteral("instapaper");
    case Account::Readitlater:
        return QStringLiteral("readitlater");
    case Account::Diigo:
        return QStringLiteral("diigo");
    case Account::Evernote:
        return QStringLiteral("evernote");
    case Account::None:
        break;
    }
    return QString();
}

// A fresh API object is made for each check; None is never valid.
bool validate(Account account, const QString &name, const QString &password)
{
    switch (account) {
    case Account::Instapaper:
        return InstapaperAPI().validateAccount(name, password);
    case Account::Readitlater:
        return ReaditlaterAPI().validateAccount(name, password);
    case Account::Diigo:
        return DiigoAPI().validateAccount(name, password);
    case Account::Evernote:
        return EvernoteAPI().validateAccount(name, password);
    case Account::None:
        break;
    }
    return false;
}

// Each service reads only its own fields of the pending copy; None reports failure.
bool saveItem(Account account, const SendToPending &p)
{
    switch (account) {
    case Account::Instapaper:
        return InstapaperAPI().saveURL(p.instapaperurl, p.instapapertxt, p.instapaperdesc,
                                       p.instapapera, p.instapaperp);
    case Account::Readitlater:
        return ReaditlaterAPI().saveURL(p.readitlaterurl, p.readitlatertxt, p.readitlatera,
                                        p.readitlaterp);
    case Account::Diigo:
        return DiigoAPI().saveURL(p.diigourl, p.diigotxt, p.diigoa, p.diigop);
    case Account::Evernote:
        return EvernoteAPI().saveURL(p.evernoteurl, p.evernotetxt, p.evernotedesc, p.evernotea,
                                     p.evernotep);
    case Account::None:
        break;
    }
    return false;
}

// Only Diigo's text differs between notice and alert: the notice drops the final period.
QString postedDescription(Account account, bool asNotice)
{
    switch (account) {
    case Account::Instapaper:
        return tr("This article has been posted to your Instapaper account.");
    case Account::Readitlater:
        return tr("This article has been posted to your Pocket account.");
    case Account::Evernote:
        return tr("This article has been posted to your Evernote account.");
    case Account::Diigo:
        return asNotice ? tr("This article has been posted to your Diigo account")
                        : tr("This article has been posted to your Diigo account.");
    case Account::None:
        break;
    }
    return QString();
}

} // namespace

SendToController::SendToController(SharingHost &host, SharingSheets &sheets,
                                   ThreadRegistry &threads)
    : m_host(host)
    , m_sheets(sheets)
    , m_steps(threads, QStringLiteral("SendToController"))
{ }

QString SendToController::accountDefaultsKey(Account account)
{
    return serviceKey(account) + QStringLiteral("account");
}

QString SendToController::keychainAccount(Account account, const QString &name)
{
    return serviceKey(account) + QLatin1Char('_') + name;
}

BlogEditorMenus::Decision SendToController::initBlogWithMenu()
{
    return BlogEditorMenus::decide(BlogEditorMenus::installedEditors());
}

void SendToController::sendToServiceClicked(int tag)
{
    // A tag with no row, such as 1 or 18, does nothing.
    const std::optional<SendToServices::Row> row = SendToServices::row(tag);
    if (!row)
        return;
    // The context is read once so the item and the selection come from the same state of the
    // window.
    const SendToContext context = m_host.sendToContext();
    const std::optional<SendToItemChoice::Item> item = SendToItemChoice::forSend(context);
    if (!item)
        return;
    const QString selection = context.currentSelection;
    // Browser rows need no account: the address opens at once and m_pending is left untouched.
    if (row->kind == SendToServices::Kind::BrowserRow) {
        m_host.openUrlInTab(SendToLinks::browserRowUrl(*row, item->link, item->title, selection));
        return;
    }
    // The item is stored before the account check because that check may end at the account sheet.
    // The fields must wait there until save posts them.
    setPendingItem(row->account, item->link, item->title, item->text, selection);
    checkAccount(row->account);
}

void SendToController::setPendingItem(Account account, const QString &link, const QString &title,
                                      const QString &text, const QString &selection)
{
    const QString encodedLink = SendToLinks::encodedLink(link);
    switch (account) {
    case Account::Instapaper:
        m_pending.instapaperurl = encodedLink;
        m_pending.instapapertxt = ReaderEscaping::formValue(title);
        // Only Instapaper receives the selection as a description.
        m_pending.instapaperdesc = ReaderEscaping::formValue(selection);
        break;
    case Account::Readitlater:
        m_pending.readitlaterurl = encodedLink;
        m_pending.readitlatertxt = ReaderEscaping::formValue(title);
        break;
    case Account::Diigo:
        m_pending.diigourl = encodedLink;
        m_pending.diigotxt = ReaderEscaping::formValue(title);
        break;
    case Account::Evernote:
        // The note service takes its texts raw; they travel inside Thrift.
        m_pending.evernoteurl = link;
        m_pending.evernotetxt = title;
        // A selection of at least 4 units wins; "abc" falls back to text, which is "" for a web
        // tab.
        m_pending.evernotedesc = selection.size() >= 4 ? selection : text;
        break;
    case Account::None:
        break;
    }
}

void SendToController::checkAccount(Account account)
{
    // For Instapaper the key read is "instapaperaccount".
    const QString name
        = UserDefaults::standardUserDefaults().stringForKey(accountDefaultsKey(account));
    // With no remembered name there is nothing to look up in the keychain, so the sheet asks.
    if (name.isEmpty()) {
        m_sheets.showAccountSheet(account);
        return;
    }
    struct Check
    {
        QString password;
        bool usable = false;
    };
    m_steps.run<Check>(
        [account, name] {
            Check check;
            // The keychain item is named like "diigo_bob".
            check.password = Keychain::defaultKeychain()->passwordForGenericService(
                Keychain::serviceName(), keychainAccount(account, name));
            // The bookmark service is trusted with a stored password as is.
            if (account == Account::Diigo)
                check.usable = !check.password.isNull();
            else
                check.usable = validate(account, name, check.password);
            return check;
        },
        [this, account, name](Check check) {
            if (!check.usable) {
                m_sheets.showAccountSheet(account);
                return;
            }
            // The password came from the keychain, so save gets a null string and writes nothing
            // back there.
            m_pending.account(account) = name;
            m_pending.password(account) = check.password;
            save(account, QString());
        });
}

void SendToController::accountSheetConfirmed(Account account, const QString &name,
                                             const QString &password, bool saveInKeychain)
{
    // The service validates the account before anything is kept in m_pending or the keychain.
    m_steps.run<bool>([account, name, password] { return validate(account, name, password); },
                      [this, account, name, password, saveInKeychain](bool valid) {
                          if (!valid) {
                              m_sheets.showAlert(
                                  SharingSheets::AlertStyle::Warning, tr("Wrong account"),
                                  tr("Your account information could not be validated!\nPlease "
                                     "check your data and try again."));
                              m_sheets.showAccountSheet(account);
                              return;
                          }
                          m_pending.account(account) = name;
                          m_pending.password(account) = password;
                          // A one-letter password is used, never kept.
                          const bool store = saveInKeychain && password.size() >= 2;
                          // A null string tells save to leave the keychain untouched.
                          save(account, store ? password : QString());
                      });
}

void SendToController::accountSheetCancelled(Account account, const QString &name)
{
    // An empty name addresses no keychain item, so nothing is deleted.
    if (name.isEmpty())
        return;
    const QString item = keychainAccount(account, name);
    // No result is needed, so the deletion runs detached.
    m_steps.runDetached([item] {
        Keychain::defaultKeychain()->deletePasswordForGenericService(Keychain::serviceName(), item);
    });
}

void SendToController::save(Account account, const QString &passwordToStore)
{
    struct Outcome
    {
        bool saved = false;
        bool keyringMissing = false;
    };
    // m_pending is copied by value, so a later click that overwrites its fields does not change
    // what this save posts.
    const SendToPending pending = m_pending;
    // The name comes from the pending field that checkAccount or accountSheetConfirmed has just
    // set.
    const QString name = m_pending.account(account);
    m_steps.run<Outcome>(
        [account, pending, name, passwordToStore] {
            Outcome outcome;
            // A null password skips the keychain entirely.
            if (!passwordToStore.isNull()) {
                Keychain *keychain = Keychain::defaultKeychain();
                keychain->addGenericPassword(passwordToStore, Keychain::serviceName(),
                                             keychainAccount(account, name), true);
                // Any status other than errSecSuccess is treated as a missing keyring.
                outcome.keyringMissing = keychain->error() != errSecSuccess;
            }
            // The item is posted whatever the keychain step returned.
            outcome.saved = saveItem(account, pending);
            return outcome;
        },
        [this, account](Outcome outcome) {
            report(account, outcome.saved, outcome.keyringMissing);
        });
}

void SendToController::report(Account account, bool saved, bool keyringMissing)
{
    // Without a secret service the send goes on; the user hears once a run
    // that the password is not kept.
    static bool toldAboutKeyring = false;
    if (keyringMissing && !toldAboutKeyring) {
        toldAboutKeyring = true;
        m_sheets.showAlert(SharingSheets::AlertStyle::Warning, tr("Password not remembered"),
                           tr("No keyring is available, so the password will not be remembered."));
    }
    // The host's setting picks a notification over an alert, and also which Diigo wording is used.
    const bool notify = m_host.showWithNotification();
    const QString title = saved ? tr("Article posted") : tr("Article not posted");
    const QString description = saved ? postedDescription(account, notify)
                                      : tr("An error occured. Please try again later!");
    if (notify)
        m_host.growlNotify(
            QByteArray(), title, description,
            saved ? QStringLiteral("Action succeeded") : QStringLiteral("Action failed"), 0);
    else
        m_sheets.showAlert(SharingSheets::AlertStyle::Informational, title, description);
}

void SendToController::mailLinkToArticlePage()
{
    const std::optional<SendToItemChoice::MailItem> item
        = SendToItemChoice::forMail(m_host.sendToContext());
    // Without a selected article on the Articles tab there is no item, and no mail opens.
    if (item)
        m_host.openMailLink(SendToLinks::mailLink(*item));
}

} // namespace tavik
