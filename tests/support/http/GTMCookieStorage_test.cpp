/*
 * Checks the cookie jar's rules with table-driven cases: how a host matches a cookie domain, how a
 * request path matches a cookie path, which stored cookies a URL gets and in what order, how new
 * cookies replace or remove stored ones, and how Set-Cookie headers become cookies. The two
 * helpers build cookies whose value comes from their name and reduce a list to its names, so each
 * test can check both which cookies came back and their order with one QStringList. The static
 * matchers are called directly; the other tests go through a GTMCookieStorage instance.
 */
#include "support/http/GTMCookieStorage.h"

#include <gtest/gtest.h>

using tavik::GTMCookieStorage;
using tavik::HttpHeaders;

namespace {

// Gives each cookie the value "v-" plus its name, so cookies compared only by name still carry
// distinct, non-empty values. The path defaults to the root.
QNetworkCookie cookie(const QByteArray &name, const QString &domain, const QString &path = "/")
{
    QNetworkCookie made(name, "v-" + name);
    made.setDomain(domain);
    made.setPath(path);
    return made;
}

QStringList names(const QList<QNetworkCookie> &cookies)
{
    QStringList result;
    for (const QNetworkCookie &c : cookies)
        result.append(QString::fromLatin1(c.name()));
    return result;
}

} // namespace

TEST(GTMCookieStorage, domainMatchingFollowsLabelBoundaries)
{
    struct Case
    {
        const char *host;
        const char *cookieDomain;
        bool matches;
    };
    // A leading dot lets subdomains match, and without it the cookie is host-only. Matching
    // ignores case and must fall on a label boundary, so .example.com does not match
    // badexample.com. IP rows expect only an exact match.
    const Case cases[] = {
        { "example.com", "example.com", true },
        { "www.example.com", "example.com", false }, // host-only cookie
        { "www.example.com", ".example.com", true },
        { "example.com", ".example.com", true },
        { "EXAMPLE.com", ".Example.COM", true },
        { "example.com", ".ample.com", false },
        { "example.com", "ample.com", false },
        { "badexample.com", ".example.com", false },
        { "example.com", ".www.example.com", false },
        { "example.com", ".", false },
        { "localhost", "localhost", true },
        { "localhost", "localhost.local", true },
        { "localhost", ".example.com", false },
        { "127.0.0.1", "127.0.0.1", true },
        { "10.0.0.1", ".0.0.1", false },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GTMCookieStorage::domainMatches(c.host, c.cookieDomain), c.matches)
            << c.host << " / " << c.cookieDomain;
    }
}

TEST(GTMCookieStorage, pathMatchingEndsAtASlash)
{
    struct Case
    {
        const char *requestPath;
        const char *cookiePath;
        bool matches;
    };
    // A cookie path matches when it equals the request path or is a prefix that ends in, or is
    // followed by, a slash. So /a matches /a/b but not /ab. An empty request path is expected to
    // match the root.
    const Case cases[] = {
        { "/", "/", true },
        { "", "/", true },
        { "/a/b", "/", true },
        { "/a", "/a", true },
        { "/a/b", "/a", true },
        { "/a/b", "/a/", true },
        { "/ab", "/a", false },
        { "/a", "/a/", false },
        { "/b/a", "/a", false },
        { "/account", "/acc", false },
        { "/acc/ount", "/acc", true },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GTMCookieStorage::pathMatches(c.requestPath, c.cookiePath), c.matches)
            << c.requestPath << " / " << c.cookiePath;
    }
}

TEST(GTMCookieStorage, cookiesForURLHonourSecureAndStorageOrder)
{
    GTMCookieStorage jar;
    QNetworkCookie secure = cookie("s", ".example.com");
    secure.setSecure(true);
    jar.setCookies({ cookie("b", ".example.com"), secure, cookie("a", "www.example.com", "/in"),
                     cookie("other", "ample.com") });

    // Over http the secure cookie is left out, and the /in path admits the host-only cookie.
    // Results keep the order the cookies were stored in.
    EXPECT_EQ(names(jar.cookiesForURL(QUrl("http://www.example.com/in/x"))),
              (QStringList { "b", "a" }));
    // Over https the secure cookie is included, while the host-only cookie's /in path no longer
    // matches /.
    EXPECT_EQ(names(jar.cookiesForURL(QUrl("https://www.example.com/"))),
              (QStringList { "b", "s" }));
    EXPECT_TRUE(jar.cookiesForURL(QUrl("http://nothing.test/")).isEmpty());
}

TEST(GTMCookieStorage, aCookieReplacesItsNamesakeAndAnExpiredOneOnlyRemovesIt)
{
    GTMCookieStorage jar;
    // The same name and domain on another path is a second entry. The nameless and domain-less
    // cookies are expected to be dropped, leaving two.
    jar.setCookies({ cookie("id", ".example.com"), cookie("id", ".example.com", "/other"),
                     cookie("", ".example.com"), cookie("nodomain", "") });
    ASSERT_EQ(jar.cookies().size(), 2);

    QNetworkCookie replacement = cookie("id", ".example.com");
    replacement.setValue("new");
    jar.setCookies({ replacement });
    EXPECT_EQ(jar.cookieMatchingCookie(replacement)->value(), QByteArray("new"));
    EXPECT_EQ(jar.cookies().size(), 2);

    QNetworkCookie expired = cookie("id", ".example.com");
    expired.setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(-10));
    // An already expired cookie is not stored. It only removes its namesake with the same name,
    // domain and path.
    jar.setCookies({ expired });
    EXPECT_FALSE(jar.cookieMatchingCookie(expired).has_value());

    QNetworkCookie later = cookie("later", ".example.com");
    later.setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(3600));
    jar.setCookies({ later });
    EXPECT_EQ(names(jar.cookiesForURL(QUrl("http://example.com/other/x"))),
              (QStringList { "id", "later" }));
}

TEST(GTMCookieStorage, setCookieFieldsAreDefaultedFromTheURLAndForeignDomainsRefused)
{
    const HttpHeaders headers {
        { "Set-Cookie", "plain=1" },
        { "set-cookie", "wide=2; Domain=example.com; Path=/" },
        { "Set-Cookie", "foreign=3; Domain=ample.com" },
        { "Set-Cookie", "sub=4; Domain=deeper.www.example.com" },
        { "Set-Cookie", "parent=5; Domain=www.example.com; Path=/p" },
        { "Content-Type", "text/plain" },
    };
    const QList<QNetworkCookie> cookies = GTMCookieStorage::cookiesFromResponseHeaders(
        headers, QUrl("http://www.example.com/dir/page"));

    // foreign is refused because ample.com is not a parent of the host, and sub because its domain
    // lies below the host rather than above it.
    ASSERT_EQ(names(cookies), (QStringList { "plain", "wide", "parent" }));
    // Without Domain the cookie is host-only for the request host. Without Path it takes the
    // request path's directory: /dir from /dir/page.
    EXPECT_EQ(cookies[0].domain(), QString("www.example.com"));
    EXPECT_EQ(cookies[0].path(), QString("/dir"));
    // An explicit Domain gains a leading dot so it covers subdomains.
    EXPECT_EQ(cookies[1].domain(), QString(".example.com"));
    EXPECT_EQ(cookies[2].domain(), QString(".www.example.com"));
    EXPECT_EQ(cookies[2].path(), QString("/p"));
    EXPECT_EQ(GTMCookieStorage::cookieHeaderValue(cookies),
              QByteArray("plain=1; wide=2; parent=5"));
}
