#pragma once

#include "tools/TestHttpRequest.h"

#include <QByteArray>
#include <optional>

namespace tavik {

// Cuts HTTP/1.1 requests out of the bytes of one connection, whatever the
// pieces they arrive in. Bodies framed by Content-Length or by chunked
// transfer coding are decoded; several requests in one piece (pipelining)
// come out one after another.
class HttpRequestParser
{
public:
    // A head larger than this is refused as malformed.
    static constexpr qsizetype MaximumHeadSize = 64 * 1024;

    void feed(const QByteArray &bytes);

    // The next complete request, removed from the buffer; nothing while it
    // is incomplete or after an error.
    std::optional<TestHttpRequest> next();

    // The bytes cannot be a request; the connection should get a 400 and be
    // closed.
    bool hasError() const { return m_error; }

private:
    enum class Parse { Incomplete, Done, Malformed };
    Parse parseHead(TestHttpRequest &request, qsizetype &offset) const;
    Parse parseChunkedBody(TestHttpRequest &request, qsizetype &offset) const;

    QByteArray m_buffer;
    bool m_error = false;
};

} // namespace tavik
