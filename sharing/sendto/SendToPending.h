#pragma once

#include "sharing/sendto/SendToServices.h"

#include <QString>

namespace tavik {

// The item and credentials of the last send per account service, carried
// from the dispatch across an account sheet to the save. Overwritten by each
// send and kept after it; the passwords stay in memory for the run only.
struct SendToPending
{
    QString instapaperurl, instapapertxt, instapaperdesc, instapapera, instapaperp;
    QString readitlaterurl, readitlatertxt, readitlatera, readitlaterp;
    QString diigourl, diigotxt, diigoa, diigop;
    QString evernoteurl, evernotetxt, evernotedesc, evernotea, evernotep;

    // The account name and password fields of a service.
    QString &account(SendToServices::Account service);
    QString &password(SendToServices::Account service);
};

} // namespace tavik
