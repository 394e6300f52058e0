#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tavik {

// The URL-encoded "key=value&..." form that token requests, token replies,
// the sign-in page title and the keychain's persistence string all share.
class OAuth2FormEncoding
{
public:
    OAuth2FormEncoding() = delete;

    // UTF-8 percent-encoding that leaves only letters, digits and "-._~"
    // alone, so a blank becomes "%20" and "+", "&", "=", "/" are escaped too.
    static QString encodedOAuthValueForString(const QString &text);
    // Keys sorted without regard to case; a stored string depends on this
    // order, so it must not change.
    static QString encodedQueryParametersForDictionary(const QVariantMap &dictionary);

    // Percent escapes undone as UTF-8; "+" stays "+".
    static QString unencodedOAuthParameterForString(const QString &text);
    // Split at "&", each part at its first "="; a part without "=" is a key
    // with an empty value. Empty parts are skipped.
    static QVariantMap dictionaryWithResponseString(const QString &responseString);
    static QVariantMap dictionaryWithResponseData(const QByteArray &data);

    // The case-insensitive order of the encoded form.
    static QStringList sortedKeys(const QVariantMap &dictionary);
};

} // namespace tavik
