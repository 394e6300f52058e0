#pragma once

#include "platform/Error.h"
#include "support/http/HttpRequest.h"

#include <QByteArray>
#include <QUrl>

namespace tavik {

// The fetcher's decisions that depend on nothing but their inputs: which
// method a request really uses, which failures are worth another try, how
// long to wait before it, and where a redirect goes.
class GTMHTTPFetcherRules
{
public:
    GTMHTTPFetcherRules() = delete;

    // "X-HTTP-Method-Override" when present, else the method; "GET" when
    // neither is set.
    static QByteArray effectiveMethod(const HttpRequest &request);

    // Only transient failures: the statuses 408, 503 and 504, and the URL
    // errors -1001 (timed out) and -1005 (connection lost).
    static bool isRetryableError(const Error &error);

    // Between 1 and 2 s from the low 16 bits of a random number, so that
    // many clients failing together do not come back in step.
    static double minimumRetryIntervalFromRandom(quint32 random);

    // Reads need the answer soon; writes may wait longer for a server to
    // come back.
    static double defaultMaxRetryInterval(const QByteArray &effectiveMethod);

    // The wait before the next try: the last wait times the factor, capped by
    // the maximum, but never below the minimum (so the first wait is the
    // minimum).
    static double nextRetryInterval(double minInterval, double lastInterval, double factor,
                                    double maxInterval);

    // Another try is allowed while the next wait stays below the maximum.
    static bool isRetryAllowed(bool retryEnabled, double nextInterval, double maxInterval);

    // The URL a redirect leads to: the proposed URL with the current scheme,
    // except that http may move up to https. A fetch that began on https
    // never continues in clear.
    static QUrl redirectedURL(const QUrl &currentURL, const QUrl &proposedURL);
};

} // namespace tavik
