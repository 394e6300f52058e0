/*
 * Helpers shared by the shortener clients. fetch fills the {L} placeholder, sends one GET to the
 * named endpoint flagged as carrying a secret, and returns the body. linkOrEmpty keeps only text
 * that looks like a link.
 */
#include "sharing/shorteners/ShortLinkRequest.h"

#include "data/reader/ReaderEscaping.h"
#include "sharing/common/SharingEndpoints.h"
#include "sharing/common/SharingRequest.h"

namespace tavik {

QString ShortLinkRequest::fetch(const QString &endpoint, const QString &pathAndQuery,
                                const QString &longUrl)
{
    // replace() substitutes every {L}, not only the first, with the form-encoded long URL.
    const QString path
        = QString(pathAndQuery).replace(QLatin1String("{L}"), ReaderEscaping::formValue(longUrl));
    HttpRequest request = SharingRequest::get(SharingEndpoints::url(endpoint, path));
    // Application keys ride in some of these queries.
    SharingRequest::markCarriesSecret(request);
    return SharingRequest::replyText(SharingRequest::send(request));
}

QString ShortLinkRequest::linkOrEmpty(const QString &text)
{
    return text.startsWith(QLatin1String("http")) ? text : QStringLiteral("");
}

} // namespace tavik
