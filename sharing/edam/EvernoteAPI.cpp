/*
 * Forwards saving a link and checking an account to a fresh EvernoteLinker on each call, returning
 * its true or false unchanged.
 */
#include "sharing/edam/EvernoteAPI.h"

#include "sharing/edam/EvernoteLinker.h"

namespace tavik {

bool EvernoteAPI::saveURL(const QString &url, const QString &title, const QString &description,
                          const QString &username, const QString &password) const
{
    return EvernoteLinker().saveURL(url, title, description, username, password);
}

bool EvernoteAPI::validateAccount(const QString &username, const QString &password) const
{
    return EvernoteLinker().checkLogin(username, password);
}

} // namespace tavik
