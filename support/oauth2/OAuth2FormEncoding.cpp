/*
 * Encodes and decodes the URL-encoded key=value form. Values are UTF-8 percent-encoded and the
 * pairs are joined in case-insensitive key order. Decoding splits at "&" and then at the first "="
 * of each part, before undoing escapes.
 */
#include "support/oauth2/OAuth2FormEncoding.h"

#include <algorithm>

namespace tavik {

QString OAuth2FormEncoding::encodedOAuthValueForString(const QString &text)
{
    // With no exclusions, toPercentEncoding keeps only unreserved characters, so "a b+c" becomes
    // "a%20b%2Bc".
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

QStringList OAuth2FormEncoding::sortedKeys(const QVariantMap &dictionary)
{
    // Stable over the map's own (case-sensitive) order, so keys that differ
    // only in case still come out in one fixed order.
    QStringList keys = dictionary.keys();
    // Keys "b", "a", "A" come out "A", "a", "b": map order puts "A" first, and the stable sort
    // keeps it there.
    std::stable_sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return keys;
}

QString OAuth2FormEncoding::encodedQueryParametersForDictionary(const QVariantMap &dictionary)
{
    QStringList pairs;
    // Each value goes through QVariant::toString, so a value with no string form encodes as empty.
    for (const QString &key : sortedKeys(dictionary)) {
        pairs.append(encodedOAuthValueForString(key) + QLatin1Char('=')
                     + encodedOAuthValueForString(dictionary.value(key).toString()));
    }
    return pairs.join(QLatin1Char('&'));
}

QString OAuth2FormEncoding::unencodedOAuthParameterForString(const QString &text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

QVariantMap OAuth2FormEncoding::dictionaryWithResponseString(const QString &responseString)
{
    QVariantMap dictionary;
    // Splitting happens before decoding, so an escaped "%26" stays inside its value; a repeated
    // key keeps its last value, so "a=1&a=2" gives "2".
    const QStringList parts = responseString.split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        // Only the first "=" splits, so "k=a=b" gives the value "a=b".
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        const QString key = equals < 0 ? part : part.left(equals);
        const QString value = equals < 0 ? QString() : part.mid(equals + 1);
        dictionary.insert(unencodedOAuthParameterForString(key),
                          unencodedOAuthParameterForString(value));
    }
    return dictionary;
}

QVariantMap OAuth2FormEncoding::dictionaryWithResponseData(const QByteArray &data)
{
    return dictionaryWithResponseString(QString::fromUtf8(data));
}

} // namespace tavik
