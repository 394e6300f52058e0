/*
 * Returns a reference to the pending account-name or password field for a service, so the
 * controller can set it without a switch of its own. Evernote and None both land on the Evernote
 * fields.
 */
#include "sharing/sendto/SendToPending.h"

namespace tavik {

QString &SendToPending::account(SendToServices::Account service)
{
    switch (service) {
    case SendToServices::Account::Instapaper:
        return instapapera;
    case SendToServices::Account::Readitlater:
        return readitlatera;
    case SendToServices::Account::Diigo:
        return diigoa;
    case SendToServices::Account::Evernote:
    case SendToServices::Account::None:
        break;
    }
    return evernotea;
}

QString &SendToPending::password(SendToServices::Account service)
{
    switch (service) {
    case SendToServices::Account::Instapaper:
        return instapaperp;
    case SendToServices::Account::Readitlater:
        return readitlaterp;
    case SendToServices::Account::Diigo:
        return diigop;
    case SendToServices::Account::Evernote:
    case SendToServices::Account::None:
        break;
    }
    return evernotep;
}

} // namespace tavik
