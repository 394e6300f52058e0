/*
 * Posts add and auth forms to the readitlater endpoint, each with its own API key read from
 * SharingSettings. A reply text that starts with "200 OK" is taken as success.
 */
#include "sharing/accounts/ReaditlaterAPI.h"

#include "data/reader/ReaderEscaping.h"
#include "sharing/accounts/AccountRequest.h"
#include "sharing/common/SharingRequest.h"
#include "sharing/common/SharingSettings.h"
#include "support/logging/DDLog.h"

namespace {
// The log level that this file's DDLog macros use.
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
}

namespace tavik {

bool ReaditlaterAPI::saveURL(const QString &url, const QString &title, const QString &username,
                             const QString &password) const
{
    // The key is read from settings on each call, and it differs from the auth key that
    // validateAccount sends.
    const QByteArray body = AccountRequest::form({
        { "username", ReaderEscaping::formValue(username) },
        { "password", ReaderEscaping::formValue(password) },
        { "apikey",
          ReaderEscaping::formValue(
              SharingSettings::value(QStringLiteral("readitlaterAddApiKey"))) },
        { "url", url },
        { "title", title },
    });
    const QString result = SharingRequest::replyText(
        AccountRequest::postForm(QStringLiteral("readitlater"), QStringLiteral("/v2/add"), body));
    // Logs the service's raw reply text for the add call.
    DDLogInfo(QStringLiteral("result: %1").arg(result));
    // The match is on the prefix, so "200 OK" followed by more text still counts as saved.
    return result.startsWith(QLatin1String("200 OK"));
}

bool ReaditlaterAPI::validateAccount(const QString &username, const QString &password) const
{
    const QByteArray body = AccountRequest::form({
        { "username", ReaderEscaping::formValue(username) },
        { "password", ReaderEscaping::formValue(password) },
        { "apikey",
          ReaderEscaping::formValue(
              SharingSettings::value(QStringLiteral("readitlaterAuthApiKey"))) },
    });
    return SharingRequest::replyText(AccountRequest::postForm(QStringLiteral("readitlater"),
                                                              QStringLiteral("/v2/auth"), body))
        .startsWith(QLatin1String("200 OK"));
}

} // namespace tavik
