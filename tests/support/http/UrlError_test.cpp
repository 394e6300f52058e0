/*
 * Checks how UrlError turns a curl result, together with the OS errno, into a platform error code,
 * and what the Error built by UrlError::make carries. The table groups many curl failures onto a
 * few codes. The errno only splits a failed connect: ECONNREFUSED and EHOSTUNREACH give -1004,
 * while ENETUNREACH and ENETDOWN give -1009. The second test checks that the failing URL is stored
 * without credentials, query or fragment, and that curl's message moves to an underlying error.
 */
#include "support/http/UrlError.h"

#include <cerrno>
#include <curl/curl.h>
#include <gtest/gtest.h>

using tavik::UrlError;

TEST(UrlError, curlFailuresMapToThePlatformCodesCallersBranchOn)
{
    struct Case
    {
        CURLcode curl;
        int osErrno;
        int expected;
    };
    const Case cases[] = {
        { CURLE_OK, 0, 0 },
        { CURLE_ABORTED_BY_CALLBACK, 0, -999 },
        { CURLE_URL_MALFORMAT, 0, -1000 },
        { CURLE_OPERATION_TIMEDOUT, 0, -1001 },
        { CURLE_UNSUPPORTED_PROTOCOL, 0, -1002 },
        { CURLE_COULDNT_RESOLVE_HOST, 0, -1003 },
        { CURLE_COULDNT_CONNECT, ECONNREFUSED, -1004 },
        { CURLE_COULDNT_CONNECT, EHOSTUNREACH, -1004 },
        { CURLE_COULDNT_CONNECT, ENETUNREACH, -1009 },
        { CURLE_COULDNT_CONNECT, ENETDOWN, -1009 },
        // The errno only refines a failed connect, never another failure.
        { CURLE_RECV_ERROR, ENETUNREACH, -1005 },
        { CURLE_SEND_ERROR, 0, -1005 },
        { CURLE_GOT_NOTHING, 0, -1005 },
        { CURLE_PARTIAL_FILE, 0, -1005 },
        { CURLE_HTTP2_STREAM, 0, -1005 },
        { CURLE_TOO_MANY_REDIRECTS, 0, -1007 },
        { CURLE_BAD_CONTENT_ENCODING, 0, -1016 },
        { CURLE_PEER_FAILED_VERIFICATION, 0, -1202 },
        { CURLE_SSL_ISSUER_ERROR, 0, -1202 },
        { CURLE_SSL_CONNECT_ERROR, 0, -1200 },
        { CURLE_SSL_CACERT_BADFILE, 0, -1200 },
        { CURLE_WEIRD_SERVER_REPLY, 0, -1011 },
        { CURLE_OUT_OF_MEMORY, 0, -1011 },
    };
    for (const Case &c : cases) {
        // curl_easy_strerror names the curl code in a failure message, which is easier to read
        // than the bare enum value.
        EXPECT_EQ(UrlError::codeForCurlResult(c.curl, c.osErrno), c.expected)
            << curl_easy_strerror(c.curl) << " errno " << c.osErrno;
    }
}

TEST(UrlError, errorCarriesDomainCodeAndAFailingUrlWithoutSecrets)
{
    // TimedOut must give -1001, the same code the table expects for CURLE_OPERATION_TIMEDOUT.
    const tavik::Error error
        = UrlError::make(UrlError::TimedOut,
                         QUrl(QStringLiteral("https://user:pw@host.example/path?key=secret#frag")),
                         QStringLiteral("Operation timed out after 1000 ms"));

    EXPECT_EQ(error.domain(), QStringLiteral("NSURLErrorDomain"));
    EXPECT_EQ(error.code(), -1001);
    EXPECT_EQ(error.userInfo().value(UrlError::FailingURLStringKey).toString(),
              QStringLiteral("https://host.example/path"));
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    // The underlying error is checked first so that the dereference below cannot run on a null
    // pointer.
    ASSERT_NE(error.underlyingError(), nullptr);
    EXPECT_TRUE(
        error.underlyingError()->localizedDescription().contains(QStringLiteral("1000 ms")));
}
