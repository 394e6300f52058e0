/*
 * Talks to the bookmark service through AccountRequest with Basic credentials. Saving posts a form
 * to /bookmarks, and validation sends a GET to the same path; each reports only success or
 * failure.
 */
#include "sharing/accounts/DiigoAPI.h"

#include "sharing/accounts/AccountRequest.h"
#include "sharing/common/SharingRequest.h"
#include "support/JSON/SBJson.h"

namespace tavik {

bool DiigoAPI::saveURL(const QString &url, const QString &title, const QString &username,
                       const QString &password) const
{
    // The bookmark is always saved as not shared.
    const QByteArray body = AccountRequest::form({
        { "title", title },
        { "url", url },
        { "share", QStringLiteral("no") },
    });
    const HttpResult result
        = AccountRequest::postForm(QStringLiteral("diigo"), QStringLiteral("/bookmarks"), body,
                                   AccountRequest::basicAuthorization(username, password));
    // No reply, or a reply with an empty body, counts as failure without any parsing.
    if (!result.hasReply() || result.reply().body.isEmpty())
        return false;
    const QVariant reply = JSONValue(result.reply().body);
    // Success needs a JSON object that has a "message" key; an array or any other value counts as
    // failure.
    return reply.typeId() == QMetaType::QVariantMap
        && reply.toMap().contains(QStringLiteral("message"));
}

bool DiigoAPI::validateAccount(const QString &username, const QString &password) const
{
    const HttpResult result
        = AccountRequest::get(QStringLiteral("diigo"), QStringLiteral("/bookmarks"),
                              AccountRequest::basicAuthorization(username, password));
    if (!result.hasReply())
        return false;
    // Either an HTTP 200 status or a body of exactly "200 OK" is taken as valid.
    return result.reply().statusCode == 200 || result.reply().body == "200 OK";
}

} // namespace tavik
