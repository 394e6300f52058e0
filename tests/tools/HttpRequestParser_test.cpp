/*
 * Tests that HttpRequestParser splits a byte stream into requests however the bytes are cut, and
 * that it flags input that cannot be a request. Bytes go in through feed(), finished requests come
 * out of next() until it returns nothing, and hasError() is read after the last bytes.
 */
#include "tools/HttpRequestParser.h"

#include <gtest/gtest.h>

using tavik::HttpRequestParser;
using tavik::TestHttpRequest;

namespace {

// Feeds the bytes in slices of pieceSize, the last possibly shorter, and after each slice takes
// every request the parser has completed so far; error, when given, gets the parser's error state
// at the end.
QList<TestHttpRequest> parseInPieces(const QByteArray &bytes, qsizetype pieceSize,
                                     bool *error = nullptr)
{
    HttpRequestParser parser;
    QList<TestHttpRequest> requests;
    for (qsizetype i = 0; i < bytes.size(); i += pieceSize) {
        parser.feed(bytes.mid(i, pieceSize));
        while (std::optional<TestHttpRequest> request = parser.next())
            requests.append(*request);
    }
    if (error)
        *error = parser.hasError();
    return requests;
}

} // namespace

TEST(HttpRequestParser, readsRequestsWhateverPiecesTheyArriveIn)
{
    // Three requests back to back: one sized by Content-Length with an empty-valued header, one
    // chunked with a chunk extension, a hex size "A" for ten bytes and a trailer, and one with no
    // body.
    const QByteArray bytes = "POST /a/b?x=1&y=2 HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n"
                             "X-Empty:\r\n\r\nhello"
                             "PUT /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                             "3;ext=1\r\nabc\r\nA\r\n0123456789\r\n0\r\nTrailer: t\r\n\r\n"
                             "GET / HTTP/1.1\r\nHost: h\r\n\r\n";
    // Slices of one byte, of seven and of the whole buffer cut the stream at every kind of
    // boundary.
    for (const qsizetype piece : { qsizetype(1), qsizetype(7), bytes.size() }) {
        // Starts true so the check fails unless the parser clears it.
        bool error = true;
        const QList<TestHttpRequest> requests = parseInPieces(bytes, piece, &error);
        EXPECT_FALSE(error);
        ASSERT_EQ(requests.size(), 3) << "pieces of " << piece;
        EXPECT_EQ(requests[0].method, QByteArray("POST"));
        EXPECT_EQ(requests[0].path, QByteArray("/a/b"));
        EXPECT_EQ(requests[0].query, QByteArray("x=1&y=2"));
        EXPECT_EQ(requests[0].body, QByteArray("hello"));
        EXPECT_EQ(requests[0].header("host"), QByteArray("h"));
        EXPECT_TRUE(requests[0].hasHeader("X-Empty"));
        EXPECT_EQ(requests[1].body, QByteArray("abc0123456789"));
        EXPECT_EQ(requests[2].method, QByteArray("GET"));
        EXPECT_TRUE(requests[2].body.isEmpty());
    }
}

TEST(HttpRequestParser, refusesWhatCannotBeARequest)
{
    const QByteArray malformed[] = {
        "GET /\r\n\r\n",
        "GET / SPDY/3\r\n\r\n",
        "POST / HTTP/1.1\r\nContent-Length: -4\r\n\r\n",
        "POST / HTTP/1.1\r\nContent-Length: many\r\n\r\n",
        "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
        "GET / HTTP/1.1\r\nno colon here\r\n\r\n",
        "GET / HTTP/1.1\r\nX: " + QByteArray(HttpRequestParser::MaximumHeadSize, 'a'),
    };
    // Each input is fed whole, so any error comes from its content and not from where it was cut.
    for (const QByteArray &bytes : malformed) {
        bool error = false;
        EXPECT_TRUE(parseInPieces(bytes, bytes.size(), &error).isEmpty());
        EXPECT_TRUE(error) << bytes.left(60).toStdString();
    }
}
