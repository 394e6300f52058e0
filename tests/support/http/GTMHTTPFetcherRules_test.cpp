/*
 * Tests, without any network, the functions that GTMHTTPFetcher's retry and redirect behaviour is
 * built on. They cover which method a request counts as, which errors are retryable, how the
 * random minimum wait and the default maximum are chosen, how waits grow and when retrying stops,
 * and which scheme a redirect may use. retryWaits replays the fetcher's loop over
 * nextRetryInterval and isRetryAllowed, so the back-off tests can compare whole wait sequences.
 */
#include "support/http/GTMHTTPFetcherErrors.h"
#include "support/http/GTMHTTPFetcherRules.h"
#include "support/http/UrlError.h"

#include <gtest/gtest.h>

using tavik::Error;
using tavik::GTMHTTPFetcherErrors;
using tavik::GTMHTTPFetcherRules;
using tavik::HttpRequest;
using tavik::UrlError;

TEST(GTMHTTPFetcherRules, effectiveMethodPrefersTheOverrideHeader)
{
    struct Case
    {
        QByteArray method;
        QByteArray override;
        QByteArray expected;
    };
    // An empty method counts as GET, and a non-empty X-HTTP-Method-Override wins over the
    // request's own method.
    const Case cases[] = {
        { "GET", "", "GET" },          { "", "", "GET" },
        { "POST", "", "POST" },        { "POST", "GET", "GET" },
        { "GET", "DELETE", "DELETE" },
    };
    for (const Case &c : cases) {
        HttpRequest request;
        request.method = c.method;
        if (!c.override.isEmpty())
            request.headers.set("X-HTTP-Method-Override", c.override);
        EXPECT_EQ(GTMHTTPFetcherRules::effectiveMethod(request), c.expected)
            << c.method.constData() << " / " << c.override.constData();
    }
}

TEST(GTMHTTPFetcherRules, onlyTransientFailuresAreRetryable)
{
    const QString status = GTMHTTPFetcherErrors::StatusDomain;
    const QString url = UrlError::Domain;
    const QString fetcher = GTMHTTPFetcherErrors::ErrorDomain;
    struct Case
    {
        QString domain;
        int code;
        bool retryable;
    };
    // Only 408, 503 and 504 in the status domain, plus two URL error codes, are retryable. The
    // same codes in another domain are not.
    const Case cases[] = {
        { status, 408, true },  { status, 503, true },     { status, 504, true },
        { status, 500, false }, { status, 401, false },    { status, 404, false },
        { status, 502, false }, { url, -1001, true },      { url, -1005, true },
        { url, -1009, false },  { url, -1004, false },     { url, -999, false },
        { url, 503, false },    { fetcher, -1001, false }, { fetcher, -1, false },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GTMHTTPFetcherRules::isRetryableError(Error(c.domain, c.code)), c.retryable)
            << c.domain.toStdString() << " " << c.code;
    }
}

TEST(GTMHTTPFetcherRules, randomMinimumIntervalLiesBetweenOneAndTwoSeconds)
{
    // The low 16 bits map linearly onto 1 to 2 s: 0 gives 1, 0xFFFF gives 2 and 0x8000 about 1.5.
    EXPECT_DOUBLE_EQ(GTMHTTPFetcherRules::minimumRetryIntervalFromRandom(0), 1.0);
    EXPECT_DOUBLE_EQ(GTMHTTPFetcherRules::minimumRetryIntervalFromRandom(0xFFFF), 2.0);
    // Only the low 16 bits count.
    EXPECT_DOUBLE_EQ(GTMHTTPFetcherRules::minimumRetryIntervalFromRandom(0xABCD0000), 1.0);
    EXPECT_NEAR(GTMHTTPFetcherRules::minimumRetryIntervalFromRandom(0x8000), 1.5, 0.0001);
}

TEST(GTMHTTPFetcherRules, defaultMaximumIsShortForReadsAndLongForWrites)
{
    EXPECT_EQ(GTMHTTPFetcherRules::defaultMaxRetryInterval("GET"), 60.0);
    EXPECT_EQ(GTMHTTPFetcherRules::defaultMaxRetryInterval("HEAD"), 60.0);
    EXPECT_EQ(GTMHTTPFetcherRules::defaultMaxRetryInterval("POST"), 600.0);
    EXPECT_EQ(GTMHTTPFetcherRules::defaultMaxRetryInterval("DELETE"), 600.0);
}

// The waits a fetcher makes before giving up, run through the same rules.
static QList<double> retryWaits(double minimum, double factor, double maximum)
{
    QList<double> waits;
    // last starts at 0, so the first call yields the minimum itself.
    double last = 0;
    for (;;) {
        const double next = GTMHTTPFetcherRules::nextRetryInterval(minimum, last, factor, maximum);
        // The loop stops when the next wait is refused. The 50 cap only ends a loop that would
        // otherwise never stop.
        if (!GTMHTTPFetcherRules::isRetryAllowed(true, next, maximum) || waits.size() > 50)
            return waits;
        // Capping at the maximum records the wait the fetcher would actually take.
        last = std::min(next, maximum);
        waits.append(last);
    }
}

TEST(GTMHTTPFetcherRules, backOffDoublesFromTheMinimumUntilTheMaximum)
{
    // Starting at 1.5 and doubling gives waits up to 48. The next, 96, passes 60, so retrying
    // stops.
    EXPECT_EQ(retryWaits(1.5, 2, 60), (QList<double> { 1.5, 3, 6, 12, 24, 48 }));
    struct Case
    {
        double minimum;
        double maximum;
        qsizetype retries;
    };
    // These rows sit at the boundary. 1.874 doubled five times is 59.968, still allowed under 60,
    // giving six waits. 1.875 reaches exactly 60 on the sixth, which is refused, giving five. With
    // a maximum of 15, 1.9 stops at 15.2, giving three.
    const Case cases[] = {
        { 1.0, 60, 6 }, { 1.874, 60, 6 }, { 1.875, 60, 5 }, { 2.0, 60, 5 },
        { 1.0, 15, 4 }, { 1.874, 15, 4 }, { 1.9, 15, 3 },   { 1.0, 600, 10 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(retryWaits(c.minimum, 2, c.maximum).size(), c.retries)
            << c.minimum << " " << c.maximum;
    // With retry off, no wait is allowed whatever its length.
    EXPECT_FALSE(GTMHTTPFetcherRules::isRetryAllowed(false, 1, 60));
}

TEST(GTMHTTPFetcherRules, redirectKeepsTheSchemeButMayMoveUpToHttps)
{
    struct Case
    {
        const char *current;
        const char *proposed;
        const char *expected;
    };
    // The proposed URL is taken whole, port and path included, except that an https fetch is never
    // moved down to http. An http fetch may move up to https.
    const Case cases[] = {
        { "http://a.example/x", "http://b.example/y?q=1", "http://b.example/y?q=1" },
        { "http://a.example/x", "https://b.example/y", "https://b.example/y" },
        { "https://a.example/x", "http://b.example/y", "https://b.example/y" },
        { "https://a.example/x", "https://a.example/z", "https://a.example/z" },
        { "https://a.example/x", "http://a.example:8080/y", "https://a.example:8080/y" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GTMHTTPFetcherRules::redirectedURL(QUrl(c.current), QUrl(c.proposed)),
                  QUrl(c.expected))
            << c.current << " -> " << c.proposed;
    }
}
