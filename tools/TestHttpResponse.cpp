/*
 * Builds test-server replies and their wire head. Factory helpers set the status, body and
 * headers, and withHeader chains extra fields. head() renders the HTTP/1.1 status line and header
 * block for a given body length. gzipCompress produces the gzip form of a buffer in one deflate
 * call.
 */
#include "tools/TestHttpResponse.h"

#include <zlib.h>

namespace tavik {

namespace {

// Codes not listed get the generic phrase "Status"; HTTP clients treat the reason phrase as
// informational only.
QByteArray reasonPhrase(int statusCode)
{
    switch (statusCode) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Header names are matched case-insensitively, as HTTP defines them.
bool hasHeader(const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &name)
{
    for (const auto &field : headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

TestHttpResponse TestHttpResponse::text(int statusCode, const QByteArray &body,
                                        const QByteArray &contentType)
{
    TestHttpResponse response;
    response.statusCode = statusCode;
    response.body = body;
    response.headers.append({ "Content-Type", contentType });
    return response;
}

TestHttpResponse TestHttpResponse::redirect(int statusCode, const QByteArray &location)
{
    TestHttpResponse response;
    response.statusCode = statusCode;
    response.headers.append({ "Location", location });
    return response;
}

TestHttpResponse TestHttpResponse::notFound()
{
    return text(404, "not found");
}

// The field is appended and never replaces an existing one, so a name can occur twice. Returning
// *this lets calls chain.
TestHttpResponse &TestHttpResponse::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append({ name, value });
    return *this;
}

QByteArray TestHttpResponse::head(qsizetype bodyLength) const
{
    QByteArray text
        = "HTTP/1.1 " + QByteArray::number(statusCode) + ' ' + reasonPhrase(statusCode) + "\r\n";
    for (const auto &field : headers)
        text += field.first + ": " + field.second + "\r\n";
    // The length is added only when neither framing header is present: 9 body bytes give
    // "Content-Length: 9", while a reply carrying Transfer-Encoding gets no length. bodyLength is
    // passed in so it can be the length of an encoded body.
    if (!hasHeader(headers, "Content-Length") && !hasHeader(headers, "Transfer-Encoding"))
        text += "Content-Length: " + QByteArray::number(bodyLength) + "\r\n";
    if (closeConnection)
        text += "Connection: close\r\n";
    return text + "\r\n";
}

QByteArray gzipCompress(const QByteArray &data)
{
    // On an init failure, and likewise when deflate does not finish, the result is an empty array.
    z_stream stream {};
    // 15 window bits + 16 selects the gzip wrapper instead of zlib's.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY)
        != Z_OK)
        return {};
    // deflateBound is an upper bound for this input, which lets a single deflate call with
    // Z_FINISH write the whole stream into this buffer.
    QByteArray output(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(output.data());
    stream.avail_out = uInt(output.size());
    const int result = deflate(&stream, Z_FINISH);
    // total_out is read before deflateEnd frees the stream's state.
    output.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return result == Z_STREAM_END ? output : QByteArray();
}

} // namespace tavik
