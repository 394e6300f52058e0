/*
 * Checks the form encoding used for OAuth 2 token traffic and the text an account is persisted as.
 * Values are percent-escaped except for unreserved characters. Decoded responses keep '+' literal
 * and split each pair at its first '='. Query strings list their keys in case-insensitive order.
 * The persistence tests build a signed-in account, compare its string with a fixed stored text,
 * and load that text into a fresh object to check that the round trip keeps the refresh token but
 * drops the access token and expiry.
 */
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "support/oauth2/OAuth2FormEncoding.h"

#include <gtest/gtest.h>

using tavik::GTMOAuth2Authentication;
using tavik::OAuth2FormEncoding;

TEST(OAuth2FormEncoding, escapesEverythingButUnreservedCharacters)
{
    const struct
    {
        const char *text;
        const char *encoded;
    } cases[] = {
        { "a b", "a%20b" },
        { "!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D" },
        { "AZaz09-._~", "AZaz09-._~" },
        { "\xC3\xA9", "%C3%A9" },
        { "", "" },
    };
    // Each case is read as UTF-8, so the non-ASCII entry is escaped as its individual UTF-8 bytes,
    // and streaming c.text names the failing case.
    for (const auto &c : cases) {
        EXPECT_EQ(OAuth2FormEncoding::encodedOAuthValueForString(QString::fromUtf8(c.text)),
                  QString::fromLatin1(c.encoded))
            << c.text;
    }
}

TEST(OAuth2FormEncoding, decodingKeepsPlusAndSplitsAtTheFirstEquals)
{
    // Traced: 'a=1+2%203' gives '1+2 3', so '+' is not read as a space. 'b=x=y' splits only at the
    // first '='. 'flag' with no '=' maps to a null QString. The empty pair between '&&' adds no
    // key. Escaped UTF-8 bytes are decoded in keys and values alike.
    const QVariantMap decoded = OAuth2FormEncoding::dictionaryWithResponseString(
        QStringLiteral("a=1+2%203&b=x=y&flag&&%C3%A9=%E2%82%AC"));
    const QVariantMap expected {
        { QStringLiteral("a"), QStringLiteral("1+2 3") },
        { QStringLiteral("b"), QStringLiteral("x=y") },
        { QStringLiteral("flag"), QString() },
        { QString::fromUtf8("\xC3\xA9"), QString::fromUtf8("\xE2\x82\xAC") },
    };
    EXPECT_EQ(decoded, expected);
}

TEST(OAuth2FormEncoding, keysAreSortedWithoutRegardToCase)
{
    const QVariantMap dictionary { { QStringLiteral("serviceProvider"), QStringLiteral("Google") },
                                   { QStringLiteral("Zeta"), QStringLiteral("z") },
                                   { QStringLiteral("isVerified"), QStringLiteral("1") },
                                   { QStringLiteral("email"), QStringLiteral("a b") } };
    // Case-insensitive order puts 'isVerified' before 'serviceProvider' before 'Zeta', where a
    // byte-wise sort would put the capital 'Zeta' first; the space in the email value becomes %20.
    EXPECT_EQ(OAuth2FormEncoding::encodedQueryParametersForDictionary(dictionary),
              QStringLiteral("email=a%20b&isVerified=1&serviceProvider=Google&Zeta=z"));
}

namespace {

// Sets every field, including the access token, client ID, secret and expiry that the persisted
// string is expected to leave out.
std::shared_ptr<GTMOAuth2Authentication> signedInAuthentication()
{
    auto auth = GTMOAuth2Authentication::authentication();
    // The refresh token holds a space, '+', '/' and '=', so the fixture shows each one escaped as
    // %20, %2B, %2F and %3D and restored on load.
    auth->setRefreshToken(QStringLiteral("1/abc def+/="));
    auth->setAccessToken(QStringLiteral("ya29.short-lived"));
    auth->setServiceProvider(QStringLiteral("Google"));
    auth->setUserEmail(QStringLiteral("reader@example.com"));
    auth->setUserEmailIsVerified(QStringLiteral("1"));
    auth->setScope(QStringLiteral("https://www.google.com/reader/api "
                                  "https://www.googleapis.com/auth/urlshortener"));
    auth->setClientID(QStringLiteral("client"));
    auth->setClientSecret(QStringLiteral("secret"));
    auth->setExpiresIn(3600);
    return auth;
}

// What the keychain holds for that account; a stored item must keep reading
// back the same way, so this text is fixed.
const char StoredFixture[]
    = "email=reader%40example.com&isVerified=1&refresh_token=1%2Fabc%20def%2B%2F%3D"
      "&scope=https%3A%2F%2Fwww.google.com%2Freader%2Fapi%20https%3A%2F%2Fwww.googleapis.com"
      "%2Fauth%2Furlshortener&serviceProvider=Google";

} // namespace

TEST(PersistenceString, holdsTheRefreshTokenButNeitherAccessTokenNorClientNorExpiry)
{
    // Only email, isVerified, refresh_token, scope and serviceProvider appear, in case-insensitive
    // key order; the helper's access token, client ID, secret and expiry do not.
    EXPECT_EQ(signedInAuthentication()->persistenceResponseString(),
              QString::fromLatin1(StoredFixture));
}

TEST(PersistenceString, keepsTheAccessTokenOnlyWhenThereIsNoRefreshToken)
{
    auto auth = GTMOAuth2Authentication::authentication();
    auth->setAccessToken(QStringLiteral("ya29.only"));
    auth->setServiceProvider(QStringLiteral("Google"));
    // With no refresh token, the access token is the only credential held, so it is written; the
    // keys still come out sorted.
    EXPECT_EQ(auth->persistenceResponseString(),
              QStringLiteral("access_token=ya29.only&serviceProvider=Google"));
}

TEST(PersistenceString, readsBackIntoTheSameAccount)
{
    auto loaded = GTMOAuth2Authentication::authentication();
    loaded->setKeysForPersistenceResponseString(QString::fromLatin1(StoredFixture));

    EXPECT_EQ(loaded->refreshToken(), QStringLiteral("1/abc def+/="));
    EXPECT_EQ(loaded->userEmail(), QStringLiteral("reader@example.com"));
    EXPECT_EQ(loaded->userEmailIsVerified(), QStringLiteral("1"));
    EXPECT_EQ(loaded->serviceProvider(), QStringLiteral("Google"));
    // Neither the access token nor the expiry is stored, so a loaded account has neither, yet
    // canAuthorize is expected to be true with only a refresh token.
    EXPECT_TRUE(loaded->accessToken().isEmpty());
    EXPECT_FALSE(loaded->expirationDate().isValid());
    EXPECT_TRUE(loaded->canAuthorize());
    // Writing the loaded account back gives the identical text, so a stored item reads and writes
    // the same way every time.
    EXPECT_EQ(loaded->persistenceResponseString(), QString::fromLatin1(StoredFixture));
}
