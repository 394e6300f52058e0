/*
 * Turns libcurl result codes into the program's URL error codes and builds Error values from them.
 * Each Error carries a translated description, the failing URL stripped for logs, and libcurl's
 * own message as an underlying error. codeForCurlResult handles CURLE_OK and the no-network
 * connect case first, then scans a fixed mapping table, and falls back to BadServerResponse. make
 * looks up the description for whatever code results.
 */
#include "support/http/UrlError.h"

#include <QCoreApplication>
#include <cerrno>
#include <curl/curl.h>
#include <memory>

namespace tavik {

const QString UrlError::Domain = QStringLiteral("NSURLErrorDomain");
const QString UrlError::FailingURLStringKey = QStringLiteral("NSErrorFailingURLStringKey");

namespace {

// One row of the translation table: a libcurl result and the URL error code it becomes.
struct CurlMapping
{
    CURLcode curl;
    int url;
};

// Searched front to back by codeForCurlResult, so the first row for a libcurl code decides.
// Several libcurl codes share one URL error; for example, both resolve failures give
// CannotFindHost. Codes absent from the table fall through to BadServerResponse.
constexpr CurlMapping curlMappings[] = {
    { CURLE_ABORTED_BY_CALLBACK, UrlError::Cancelled },
    { CURLE_URL_MALFORMAT, UrlError::BadURL },
    { CURLE_OPERATION_TIMEDOUT, UrlError::TimedOut },
    { CURLE_UNSUPPORTED_PROTOCOL, UrlError::UnsupportedURL },
    { CURLE_COULDNT_RESOLVE_HOST, UrlError::CannotFindHost },
    { CURLE_COULDNT_RESOLVE_PROXY, UrlError::CannotFindHost },
    { CURLE_COULDNT_CONNECT, UrlError::CannotConnectToHost },
    { CURLE_SEND_ERROR, UrlError::NetworkConnectionLost },
    { CURLE_RECV_ERROR, UrlError::NetworkConnectionLost },
    { CURLE_GOT_NOTHING, UrlError::NetworkConnectionLost },
    { CURLE_PARTIAL_FILE, UrlError::NetworkConnectionLost },
    { CURLE_HTTP2, UrlError::NetworkConnectionLost },
    { CURLE_HTTP2_STREAM, UrlError::NetworkConnectionLost },
    { CURLE_HTTP3, UrlError::NetworkConnectionLost },
    { CURLE_TOO_MANY_REDIRECTS, UrlError::HTTPTooManyRedirects },
    { CURLE_BAD_CONTENT_ENCODING, UrlError::CannotDecodeContentData },
    { CURLE_FILESIZE_EXCEEDED, UrlError::DataLengthExceedsMaximum },
    { CURLE_PEER_FAILED_VERIFICATION, UrlError::ServerCertificateUntrusted },
    { CURLE_SSL_ISSUER_ERROR, UrlError::ServerCertificateUntrusted },
    { CURLE_SSL_PINNEDPUBKEYNOTMATCH, UrlError::ServerCertificateUntrusted },
    { CURLE_SSL_INVALIDCERTSTATUS, UrlError::ServerCertificateUntrusted },
    { CURLE_SSL_CONNECT_ERROR, UrlError::SecureConnectionFailed },
    { CURLE_SSL_ENGINE_NOTFOUND, UrlError::SecureConnectionFailed },
    { CURLE_SSL_ENGINE_SETFAILED, UrlError::SecureConnectionFailed },
    { CURLE_SSL_CERTPROBLEM, UrlError::SecureConnectionFailed },
    { CURLE_SSL_CIPHER, UrlError::SecureConnectionFailed },
    { CURLE_SSL_ENGINE_INITFAILED, UrlError::SecureConnectionFailed },
    { CURLE_SSL_CACERT_BADFILE, UrlError::SecureConnectionFailed },
    { CURLE_SSL_SHUTDOWN_FAILED, UrlError::SecureConnectionFailed },
    { CURLE_SSL_CRL_BADFILE, UrlError::SecureConnectionFailed },
    { CURLE_SSL_CLIENTCERT, UrlError::SecureConnectionFailed },
    { CURLE_USE_SSL_FAILED, UrlError::SecureConnectionFailed },
};

// Picks the English text for a URL error code and translates it in the "UrlError" context at call
// time. QT_TRANSLATE_NOOP only marks the strings for extraction; the real lookup is the final
// translate call. Any code without a case, including BadServerResponse and values outside the
// enum, gets the bad-response text.
QString descriptionFor(int code)
{
    const char *text = nullptr;
    switch (code) {
    case UrlError::Cancelled:
        text = QT_TRANSLATE_NOOP("UrlError", "The request was cancelled.");
        break;
    case UrlError::BadURL:
        text = QT_TRANSLATE_NOOP("UrlError", "The address is not valid.");
        break;
    case UrlError::TimedOut:
        text = QT_TRANSLATE_NOOP("UrlError", "The request timed out.");
        break;
    case UrlError::UnsupportedURL:
        text = QT_TRANSLATE_NOOP("UrlError", "The address uses an unsupported scheme.");
        break;
    case UrlError::CannotFindHost:
        text = QT_TRANSLATE_NOOP("UrlError",
                                 "A server with the specified host name could not be found.");
        break;
    case UrlError::CannotConnectToHost:
        text = QT_TRANSLATE_NOOP("UrlError", "Could not connect to the server.");
        break;
    case UrlError::NetworkConnectionLost:
        text = QT_TRANSLATE_NOOP("UrlError", "The network connection was lost.");
        break;
    case UrlError::HTTPTooManyRedirects:
        text = QT_TRANSLATE_NOOP("UrlError", "The server redirected too many times.");
        break;
    case UrlError::NotConnectedToInternet:
        text = QT_TRANSLATE_NOOP("UrlError", "The Internet connection appears to be offline.");
        break;
    case UrlError::UserCancelledAuthentication:
        text = QT_TRANSLATE_NOOP("UrlError", "The server asked for authentication.");
        break;
    case UrlError::UserAuthenticationRequired:
        text = QT_TRANSLATE_NOOP("UrlError", "Authentication is required.");
        break;
    case UrlError::CannotDecodeContentData:
        text = QT_TRANSLATE_NOOP("UrlError", "The server's reply could not be decoded.");
        break;
    case UrlError::InsecureRedirect:
        text = QT_TRANSLATE_NOOP("UrlError", "The request may not be sent to this address.");
        break;
    case UrlError::DataLengthExceedsMaximum:
        text = QT_TRANSLATE_NOOP("UrlError", "The reply is too large.");
        break;
    case UrlError::SecureConnectionFailed:
        text
            = QT_TRANSLATE_NOOP("UrlError", "A secure connection to the server could not be made.");
        break;
    case UrlError::ServerCertificateUntrusted:
        text = QT_TRANSLATE_NOOP("UrlError", "The certificate for this server is invalid.");
        break;
    default:
        text = QT_TRANSLATE_NOOP("UrlError", "The server returned a bad response.");
        break;
    }
    // translate returns the source text itself when no translation is installed.
    return QCoreApplication::translate("UrlError", text);
}

} // namespace

int UrlError::codeForCurlResult(int curlCode, int osErrno)
{
    if (curlCode == CURLE_OK)
        return 0;
    // COULDNT_CONNECT alone cannot tell a down network from a refused port. With osErrno
    // ENETUNREACH the result is -1009, while ECONNREFUSED or 0 reaches the table and gives -1004.
    // This check must come before the table scan, which would otherwise answer -1004 first.
    if (curlCode == CURLE_COULDNT_CONNECT && (osErrno == ENETUNREACH || osErrno == ENETDOWN))
        return NotConnectedToInternet;
    for (const CurlMapping &mapping : curlMappings) {
        if (mapping.curl == curlCode)
            return mapping.url;
    }
    // Any libcurl code not in the table, such as CURLE_WRITE_ERROR, ends up here as -1011.
    return BadServerResponse;
}

Error UrlError::make(int code, const QUrl &url, const QString &detail)
{
    // The description is always set. The failing URL key is added only for a non-empty URL and
    // always passes through loggableUrl, so no query or user info reaches userInfo.
    QVariantMap userInfo {
        { Error::LocalizedDescriptionKey, descriptionFor(code) },
    };
    if (!url.isEmpty())
        userInfo.insert(FailingURLStringKey, loggableUrl(url));
    // Stays null when detail is empty, and the Error then has no underlying error. Otherwise the
    // underlying error has domain "libcurl" and code 0 and carries only the message.
    std::shared_ptr<const Error> underlying;
    if (!detail.isEmpty()) {
        underlying = std::make_shared<const Error>(
            QStringLiteral("libcurl"), 0,
            QVariantMap { { Error::LocalizedDescriptionKey, detail } });
    }
    return Error(Domain, code, userInfo, underlying);
}

QString UrlError::loggableUrl(const QUrl &url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

} // namespace tavik
