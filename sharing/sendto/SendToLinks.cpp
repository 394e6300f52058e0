/*
 * Builds the addresses the send-to actions open. encodedLink and ReaderEscaping prepare each
 * value. browserRowPath fills a row's template with those values, and browserRowUrl prefixes the
 * endpoint's origin. mailLink percent-encodes a mail item into a mailto address.
 */
#include "sharing/sendto/SendToLinks.h"

#include "data/reader/ReaderEscaping.h"
#include "sharing/common/SharingEndpoints.h"

#include <QStringList>
#include <QUrl>

namespace tavik {

QString SendToLinks::encodedLink(const QString &link)
{
    return ReaderEscaping::encodedHexString(ReaderEscaping::escaped(link));
}

QString SendToLinks::browserRowPath(const SendToServices::Row &row, const QString &link,
                                    const QString &title, const QString &selection)
{
    QStringList values;
    // Values are collected in the row's order, so "%1" in the template means the first entry of
    // row.values.
    for (const SendToServices::Value value : row.values) {
        switch (value) {
        case SendToServices::Value::Link:
            values.append(encodedLink(link));
            break;
        case SendToServices::Value::Title:
            values.append(ReaderEscaping::formValue(title));
            break;
        case SendToServices::Value::Selection:
            values.append(ReaderEscaping::formValue(selection));
            break;
        }
    }
    // One pass over the template: the encoded values are full of "%2"-like
    // text that a second pass would take for a placeholder.
    QString path;
    const QString &pattern = row.pathTemplate;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        // A "%" at the end, or before a non-digit, is copied literally.
        if (pattern[i] == QLatin1Char('%') && i + 1 < pattern.size() && pattern[i + 1].isDigit()) {
            // An index outside the list inserts "", so "%0", or "%4" with three values, leaves
            // nothing.
            path += values.value(pattern[i + 1].digitValue() - 1);
            // Only one digit is read: "%12" gives the first value followed by a literal "2".
            ++i;
        } else {
            path += pattern[i];
        }
    }
    return path;
}

QString SendToLinks::browserRowUrl(const SendToServices::Row &row, const QString &link,
                                   const QString &title, const QString &selection)
{
    // The path is appended as built, with no further encoding.
    return SharingEndpoints::baseUrl(row.endpoint).toString(QUrl::FullyEncoded)
        + browserRowPath(row, link, title, selection);
}

QString SendToLinks::mailLink(const SendToItemChoice::MailItem &item)
{
    // Everything but the unreserved characters: the reserved ones
    // "/:?#[]@!$&'()*+,;=" would otherwise end the subject or body early.
    const auto encode
        = [](const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    // The link is encoded and appended straight after the body, with no separator.
    return QStringLiteral("mailto:?subject=") + encode(item.subject) + QStringLiteral("&body=")
        + encode(item.body) + encode(item.link);
}

} // namespace tavik
