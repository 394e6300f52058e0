/*
 * Asks the bitly v3 shorten API for a short link and takes it from the JSON answer. The login, the
 * API key and, for domain 1, the short domain come from sharing settings, each form-encoded into
 * the query. The long URL stays as the {L} placeholder, which ShortLinkRequest::fetch fills before
 * sending.
 */
#include "sharing/shorteners/BitlyLinker.h"

#include "data/reader/ReaderEscaping.h"
#include "sharing/common/SharingSettings.h"
#include "sharing/shorteners/ShortLinkRequest.h"
#include "support/JSON/SBJson.h"

namespace tavik {

QString BitlyLinker::getShortForURL(const QString &longUrl) const
{
    return getShortForURL(longUrl, 0);
}

QString BitlyLinker::getShortForURL(const QString &longUrl, int domain) const
{
    // Only a null URL returns without a request; an empty but non-null one is still sent.
    if (longUrl.isNull())
        return QStringLiteral("");
    QString path = QStringLiteral("/v3/shorten?format=json");
    if (domain == 1)
        path += QStringLiteral("&domain=")
            + ReaderEscaping::formValue(SharingSettings::value(QStringLiteral("bitlyShortDomain")));
    path += QStringLiteral("&longUrl={L}&login=")
        + ReaderEscaping::formValue(SharingSettings::value(QStringLiteral("bitlyLogin")))
        + QStringLiteral("&apiKey=")
        + ReaderEscaping::formValue(SharingSettings::value(QStringLiteral("bitlyApiKey")));

    const QString body = ShortLinkRequest::fetch(QStringLiteral("bitly"), path, longUrl);
    if (body.isEmpty())
        return QStringLiteral("");
    const QVariant reply = JSONValue(body);
    // An error answer carries "data": [] rather than an object.
    const QVariant data = reply.toMap().value(QStringLiteral("data"));
    // Both the reply and its data must be maps. An unparsable body, an error reply, or a url that
    // is missing or not a string all give "".
    if (reply.typeId() != QMetaType::QVariantMap || data.typeId() != QMetaType::QVariantMap)
        return QStringLiteral("");
    const QVariant url = data.toMap().value(QStringLiteral("url"));
    return url.typeId() == QMetaType::QString ? url.toString() : QStringLiteral("");
}

} // namespace tavik
