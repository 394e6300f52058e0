/*
 * Sends the read-later service's add and authenticate forms through AccountRequest, with the
 * credentials inside the form body rather than a header. Each call is judged only by the reply
 * text that SharingRequest returns.
 */
#include "sharing/accounts/InstapaperAPI.h"

#include "data/reader/ReaderEscaping.h"
#include "sharing/accounts/AccountRequest.h"
#include "sharing/common/SharingRequest.h"

namespace tavik {

bool InstapaperAPI::saveURL(const QString &url, const QString &title, const QString &selection,
                            const QString &username, const QString &password) const
{
    // Only name and password are form-escaped here; url, title and selection go into the body
    // exactly as the caller passed them.
    const QByteArray body = AccountRequest::form({
        { "username", ReaderEscaping::formValue(username) },
        { "password", ReaderEscaping::formValue(password) },
        { "url", url },
        { "title", title },
        { "selection", selection },
    });
    // "201" is a created bookmark; even "200" means nothing was saved.
    return SharingRequest::replyText(AccountRequest::postForm(QStringLiteral("instapaper"),
                                                              QStringLiteral("/api/add"), body))
        == QLatin1String("201");
}

bool InstapaperAPI::validateAccount(const QString &username, const QString &password) const
{
    const QByteArray body = AccountRequest::form({
        { "username", ReaderEscaping::formValue(username) },
        { "password", ReaderEscaping::formValue(password) },
    });
    // Only reply text of exactly "200" counts as a valid account; any other text gives false.
    return SharingRequest::replyText(AccountRequest::postForm(
               QStringLiteral("instapaper"), QStringLiteral("/api/authenticate"), body))
        == QLatin1String("200");
}

} // namespace tavik
