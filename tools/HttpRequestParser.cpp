/*
 * Buffers the bytes of one connection, and next() tries to cut one complete request from the front
 * of that buffer. Parsing the head yields the request line and headers; the body is then read
 * either as chunked data or as exactly Content-Length bytes. Bytes are consumed only when a
 * request is complete, so an incomplete one is parsed again from the start after the next feed. A
 * malformed request sets a sticky error, after which next() returns nothing.
 */
#include "tools/HttpRequestParser.h"

namespace tavik {

void HttpRequestParser::feed(const QByteArray &bytes)
{
    m_buffer.append(bytes);
}

HttpRequestParser::Parse HttpRequestParser::parseHead(TestHttpRequest &request,
                                                      qsizetype &offset) const
{
    const qsizetype end = m_buffer.indexOf("\r\n\r\n");
    // If there is no blank line yet but more than MaximumHeadSize bytes are buffered, the head can
    // never fit, so this fails rather than waiting forever.
    if (end < 0)
        return m_buffer.size() > MaximumHeadSize ? Parse::Malformed : Parse::Incomplete;
    if (end > MaximumHeadSize)
        return Parse::Malformed;

    // Each line is trimmed, which strips the "\r" left by splitting on "\n".
    const QList<QByteArray> lines = m_buffer.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // The request line must have exactly three space-separated parts, a non-empty method and a
    // version starting "HTTP/1.".
    if (requestLine.size() != 3 || requestLine[0].isEmpty()
        || !requestLine[2].startsWith("HTTP/1."))
        return Parse::Malformed;
    request.method = requestLine[0];
    request.target = requestLine[1];
    request.version = requestLine[2];
    // A target of "/token?a=1" gives the path "/token" and the query "a=1".
    const qsizetype question = request.target.indexOf('?');
    request.path = question < 0 ? request.target : request.target.left(question);
    request.query = question < 0 ? QByteArray() : request.target.mid(question + 1);

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // A line with no colon, or with a colon at the start (an empty name), rejects the whole
        // request.
        if (colon <= 0)
            return Parse::Malformed;
        request.headers.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
    }
    // The offset points just past the CRLFCRLF, where the body starts.
    offset = end + 4;
    return Parse::Done;
}

HttpRequestParser::Parse HttpRequestParser::parseChunkedBody(TestHttpRequest &request,
                                                             qsizetype &offset) const
{
    // Works on a local cursor and writes the offset back only on Done. The const buffer is never
    // changed here, so an Incomplete result leaves nothing half-consumed.
    qsizetype position = offset;
    for (;;) {
        const qsizetype lineEnd = m_buffer.indexOf("\r\n", position);
        if (lineEnd < 0)
            return Parse::Incomplete;
        QByteArray sizeText = m_buffer.mid(position, lineEnd - position);
        // Chunk extensions after ";" are ignored.
        if (const qsizetype semicolon = sizeText.indexOf(';'); semicolon >= 0)
            sizeText.truncate(semicolon);
        bool ok = false;
        // The size is hexadecimal: "1a" gives 26 bytes.
        const qsizetype size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0)
            return Parse::Malformed;
        position = lineEnd + 2;
        if (size == 0) {
            // Trailer fields, if any, end with an empty line.
            for (;;) {
                const qsizetype trailerEnd = m_buffer.indexOf("\r\n", position);
                if (trailerEnd < 0)
                    return Parse::Incomplete;
                // An empty line ends the trailer section; the trailer lines before it are skipped,
                // not stored.
                const bool last = trailerEnd == position;
                position = trailerEnd + 2;
                if (last) {
                    offset = position;
                    return Parse::Done;
                }
            }
        }
        if (m_buffer.size() < position + size + 2)
            return Parse::Incomplete;
        // Each chunk's data must be followed directly by CRLF.
        if (m_buffer.mid(position + size, 2) != "\r\n")
            return Parse::Malformed;
        request.body.append(m_buffer.mid(position, size));
        position += size + 2;
    }
}

std::optional<TestHttpRequest> HttpRequestParser::next()
{
    if (m_error)
        return std::nullopt;
    TestHttpRequest request;
    qsizetype offset = 0;
    Parse state = parseHead(request, offset);

    if (state == Parse::Done) {
        // Chunked framing is checked first and wins over a Content-Length header. With neither
        // header the request has no body.
        if (request.header("Transfer-Encoding").toLower().contains("chunked")) {
            state = parseChunkedBody(request, offset);
        } else if (const QByteArray length = request.header("Content-Length"); !length.isNull()) {
            bool ok = false;
            const qsizetype size = length.toLongLong(&ok);
            if (!ok || size < 0)
                state = Parse::Malformed;
            else if (m_buffer.size() < offset + size)
                state = Parse::Incomplete;
            else {
                request.body = m_buffer.mid(offset, size);
                offset += size;
            }
        }
    }

    // The error is sticky: after it, every later next() returns nothing.
    if (state == Parse::Malformed)
        m_error = true;
    if (state != Parse::Done)
        return std::nullopt;
    // Only the consumed bytes are removed, so a pipelined request that follows stays buffered for
    // the next call.
    m_buffer.remove(0, offset);
    return request;
}

} // namespace tavik
