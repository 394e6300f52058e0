#pragma once

#include "sharing/common/BlockingSteps.h"
#include "sharing/sendto/BlogEditorMenus.h"
#include "sharing/sendto/SendToPending.h"
#include "sharing/sendto/SendToServices.h"

namespace tavik {

class SharingHost;
class SharingSheets;

// The send-to actions of the main window: browser rows, the read-later,
// bookmark and note services with their account sheets, and mail. Lives on
// the main thread; service calls run as BlockingSteps in the order the
// actions make them.
class SendToController
{
public:
    SendToController(SharingHost &host, SharingSheets &sheets,
                     ThreadRegistry &threads = ThreadRegistry::instance());

    // `tag` 2 to 17 as SendToServices lists them; others do nothing.
    void sendToServiceClicked(int tag);

    // Opens a mail to nobody with the selected article (or web tab).
    void mailLinkToArticlePage();
    // There is no system sharing picker here; the picker's place is mail.
    void shareML() { mailLinkToArticlePage(); }

    // The account sheet's OK: validate, keep the password in the keyring
    // when asked (and at least 2 units long), save the pending item; a
    // refused account says "Wrong account" and shows the sheet again.
    void accountSheetConfirmed(SendToServices::Account account, const QString &name,
                               const QString &password, bool saveInKeychain);
    // Cancel: forgets the stored password of the name in the sheet.
    void accountSheetCancelled(SendToServices::Account account, const QString &name);

    // How the blog-editor items show: no editor can be reached here, so
    // both are hidden.
    static BlogEditorMenus::Decision initBlogWithMenu();
    static BlogEditorMenus::Decision initBlogWithMenuContext() { return initBlogWithMenu(); }

    const SendToPending &pending() const { return m_pending; }

    // "instapaperaccount" ... "evernoteaccount".
    static QString accountDefaultsKey(SendToServices::Account account);
    // "instapaper_<name>" ... "evernote_<name>".
    static QString keychainAccount(SendToServices::Account account, const QString &name);

private:
    void setPendingItem(SendToServices::Account account, const QString &link, const QString &title,
                        const QString &text, const QString &selection);
    void checkAccount(SendToServices::Account account);
    void save(SendToServices::Account account, const QString &passwordToStore);
    void report(SendToServices::Account account, bool saved, bool keyringMissing);

    SharingHost &m_host;
    SharingSheets &m_sheets;
    SendToPending m_pending;
    BlockingSteps m_steps;
};

} // namespace tavik
