/*
 * Checks the text escapers of ReaderEscaping against fixed expected strings, and the two URL gates
 * that decide where a queued write may be replayed and where the bearer token may be sent. The
 * escaping tests are table-driven: each row holds an input and its exact output, and a failure
 * names the row. The gate tests run in a fixture that points the reader and shortener endpoints at
 * fixed origins through environment variables. The allow or deny expected for each URL depends on
 * those two values.
 */
#include "data/archives/OfflineWriteQueue.h"
#include "data/reader/ReaderEscaping.h"
#include "data/reader/ReaderRequest.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

TEST(ReaderEscaping, freeTextIsEscapedSoItCannotSplitTheForm)
{
    // One input with its expected escaped() and formValue() results; the two differ only where the
    // form encoding must also hide the characters that split fields.
    struct Row
    {
        QString text;
        QString escaped;
        QString formValue;
    };
    // The rows run from characters both functions keep, through ones both encode, to the
    // delimiters & = + # ; that only formValue encodes. For example, "x&T=evil" stays whole in
    // escaped() but becomes "x%26T%3Devil", so it cannot add a field T. A null input gives an
    // empty result from both.
    const QList<Row> rows = {
        { QStringLiteral("plain-text_1.2~"), QStringLiteral("plain-text_1.2~"),
          QStringLiteral("plain-text_1.2~") },
        { QStringLiteral("http://x.com/a/b?c,d@e:f"), QStringLiteral("http://x.com/a/b?c,d@e:f"),
          QStringLiteral("http://x.com/a/b?c,d@e:f") },
        // Brackets may stand in a value of a write or read as they are.
        { QStringLiteral("a b\"%<>\\^`{|}[]"),
          QStringLiteral("a%20b%22%25%3C%3E%5C%5E%60%7B%7C%7D[]"),
          QStringLiteral("a%20b%22%25%3C%3E%5C%5E%60%7B%7C%7D[]") },
        { QStringLiteral("x&T=evil"), QStringLiteral("x&T=evil"), QStringLiteral("x%26T%3Devil") },
        { QStringLiteral("C++ #1; a=b"), QStringLiteral("C++%20#1;%20a=b"),
          QStringLiteral("C%2B%2B%20%231%3B%20a%3Db") },
        { QString::fromUtf8("Café\n"), QStringLiteral("Caf%C3%A9%0A"),
          QStringLiteral("Caf%C3%A9%0A") },
        { QString(), QString(), QString() },
    };
    for (const Row &row : rows) {
        // Tags any failure in this pass with the input text, since every row shares the same two
        // checks.
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(ReaderEscaping::escaped(row.text), row.escaped);
        EXPECT_EQ(ReaderEscaping::formValue(row.text), row.formValue);
    }
}

TEST(ReaderEscaping, hexEncodingWritesEveryUnitWithoutLeadingZeros)
{
    // "a%20b" is hex-encoded unit by unit, the % included, so nothing in the input is taken as
    // already escaped.
    EXPECT_EQ(ReaderEscaping::encodedHexString(QStringLiteral("a%20b")),
              QStringLiteral("%61%25%32%30%62"));
    // Each unit is written in lowercase hex with no leading zero: a tab (0x9) becomes "%9", not
    // "%09".
    EXPECT_EQ(ReaderEscaping::encodedHexString(QString(QChar(0x9))), QStringLiteral("%9"));
    // é is a single UTF-16 unit and comes out as "%e9", not as the two UTF-8 bytes that escaped()
    // writes for it.
    EXPECT_EQ(ReaderEscaping::encodedHexString(QString::fromUtf8("é")), QStringLiteral("%e9"));
    EXPECT_EQ(ReaderEscaping::encodedHexString(QString()), QStringLiteral(""));
    // An empty input gives an empty but non-null string, which QString can tell apart from a null
    // one.
    EXPECT_FALSE(ReaderEscaping::encodedHexString(QString()).isNull());
    // The expected value equals encodedHexString applied to escaped()'s output: "feed/a b" escapes
    // to "feed/a%20b", whose %, 2 and 0 then become %25%32%30.
    EXPECT_EQ(ReaderEscaping::hexEscaped(QStringLiteral("feed/a b")),
              QStringLiteral("%66%65%65%64%2f%61%25%32%30%62"));
    // Brackets pass through escaped(), so they reach the hex step and come out as %5b and %5d.
    EXPECT_EQ(ReaderEscaping::hexEscaped(QStringLiteral("feed/a[1]")),
              QStringLiteral("%66%65%65%64%2f%61%5b%31%5d"));
}

TEST(ReaderEscaping, aStreamIdOnTheAtomPathAlsoLosesItsBracketsAndHash)
{
    // escapedStreamId encodes the brackets, the space and the hash but leaves ? and = alone, so a
    // query inside the id is still read as a query.
    EXPECT_EQ(ReaderEscaping::escapedStreamId(QStringLiteral("feed/http://x.com/a[1] b#c?d=e")),
              QStringLiteral("feed/http://x.com/a%5B1%5D%20b%23c?d=e"));
    // escapedStreamPath also turns the ? into %3F while = still passes, so the whole id stays in
    // the path.
    EXPECT_EQ(ReaderEscaping::escapedStreamPath(QStringLiteral("feed/http://x.com/a[1] b#c?d=e")),
              QStringLiteral("feed/http://x.com/a%5B1%5D%20b%23c%3Fd=e"));
}

TEST(ReaderEscaping, markAllAsReadStreamDropsTheReadFilters)
{
    // The first two rows lose their read-filter suffix. The others keep all their text, with ?,
    // space, @, comma, &, =, + and # encoded while / and the brackets pass.
    const QList<QPair<QString, QString>> rows = {
        { QStringLiteral("feed/a?xt=user/-/state/com.google/read"), QStringLiteral("feed/a") },
        { QStringLiteral("feed/a?xt=user/-/state/com.google/created"), QStringLiteral("feed/a") },
        { QStringLiteral("feed/a b?c"), QStringLiteral("feed/a%20b%3Fc") },
        { QStringLiteral("user/-/label/x@y,z&w"), QStringLiteral("user/-/label/x%40y%2Cz%26w") },
        { QStringLiteral("feed/x?a=1+2"), QStringLiteral("feed/x%3Fa%3D1%2B2") },
        { QStringLiteral("feed/a[1]#2"), QStringLiteral("feed/a[1]%232") },
    };
    for (const auto &[stream, expected] : rows)
        EXPECT_EQ(ReaderEscaping::markAllAsReadStream(stream), expected) << stream.toStdString();
}

TEST(ReaderEscaping, aStreamQueryValueKeepsTheIdInOnePiece)
{
    // Every delimiter is encoded, slash and colon included, and non-ASCII text goes out as UTF-8
    // bytes, so the whole stream id reads as one query value.
    const QList<QPair<QString, QString>> rows = {
        { QStringLiteral("feed/http://x.com/rss"), QStringLiteral("feed%2Fhttp%3A%2F%2Fx.com%2Frss") },
        { QStringLiteral("user/-/label/a b,c"), QStringLiteral("user%2F-%2Flabel%2Fa%20b%2Cc") },
        { QStringLiteral("feed/x?a=1&b=2+3;4#5"),
          QStringLiteral("feed%2Fx%3Fa%3D1%26b%3D2%2B3%3B4%235") },
        { QStringLiteral("user/-/label/caf\u00e9@home"),
          QStringLiteral("user%2F-%2Flabel%2Fcaf%C3%A9%40home") },
    };
    for (const auto &[stream, expected] : rows)
        EXPECT_EQ(ReaderEscaping::streamQueryValue(stream), expected) << stream.toStdString();
}

// Sets both endpoint variables before each test and removes them after, so tests that run later in
// the process don't see these origins.
class EndpointTest : public testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("TAVIK_ENDPOINT_READER", "http://127.0.0.1:8123");
        qputenv("TAVIK_ENDPOINT_SHORTENER", "https://short.example");
    }
    void TearDown() override
    {
        qunsetenv("TAVIK_ENDPOINT_READER");
        qunsetenv("TAVIK_ENDPOINT_SHORTENER");
    }
};

TEST_F(EndpointTest, replaySendsOnlyToTheReaderServicesApi)
{
    // A URL passes only when it matches the reader origin exactly (scheme, host, port and no user
    // part) and its path is under /reader/api/0/. A path with ../ segments is refused, and so is
    // the shortener origin even with the API path.
    const QList<QPair<QString, bool>> rows = {
        { QStringLiteral("http://127.0.0.1:8123/reader/api/0/edit-tag?client=scroll"), true },
        { QStringLiteral("http://127.0.0.1:8123/reader/api/0/subscription/edit"), true },
        { QStringLiteral("http://127.0.0.1:8123/reader/atom/feed/x"), false },
        { QStringLiteral("http://127.0.0.1:8123/reader/api/0/../../../x"), false },
        { QStringLiteral("http://127.0.0.1:8124/reader/api/0/edit-tag"), false },
        { QStringLiteral("https://127.0.0.1:8123/reader/api/0/edit-tag"), false },
        { QStringLiteral("http://user@127.0.0.1:8123/reader/api/0/edit-tag"), false },
        { QStringLiteral("https://short.example/reader/api/0/edit-tag"), false },
        { QStringLiteral("https://www.google.com/reader/api/0/edit-tag"), false },
        { QStringLiteral("not a url"), false },
        { QString(), false },
    };
    for (const auto &[url, allowed] : rows)
        EXPECT_EQ(OfflineWriteQueue::isReplayableURL(url), allowed) << url.toStdString();
}

TEST_F(EndpointTest, theBearerTokenGoesOnlyToTheReaderServiceAndItsShortener)
{
    // The token may go to the reader origin and to the shortener origin over https. The shortener
    // host over http, another host, and the reader host on another port are all refused.
    const QList<QPair<QString, bool>> rows = {
        { QStringLiteral("http://127.0.0.1:8123/reader/api/0/token"), true },
        { QStringLiteral("https://short.example/urlshortener/v1/url"), true },
        { QStringLiteral("http://short.example/urlshortener/v1/url"), false },
        { QStringLiteral("https://enclosures.example/a.mp3"), false },
        { QStringLiteral("http://127.0.0.1:9999/reader/api/0/token"), false },
    };
    for (const auto &[url, allowed] : rows)
        EXPECT_EQ(ReaderRequest::mayCarryBearerToken(QUrl(url)), allowed) << url.toStdString();
}

} // namespace
} // namespace tavik
