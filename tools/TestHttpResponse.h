#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <functional>

namespace tavik {

// What the test server answers, and how it misbehaves while doing so.
struct TestHttpResponse
{
    enum class Delivery {
        // Head and body at once.
        Complete,
        // Head and body, a few bytes every trickleIntervalMs.
        Trickle,
        // The head (announcing the whole body), then silence until the
        // client gives up.
        StallAfterHeaders,
        // The connection is closed without a byte of reply.
        DropBeforeReply,
        // The head and half the body, then the connection is closed.
        DropMidBody,
    };

    int statusCode = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Waited before the first byte of the reply.
    int delayMs = 0;
    Delivery delivery = Delivery::Complete;
    int trickleIntervalMs = 100;
    int trickleBytes = 1;
    // The body goes out gzip-encoded, with "Content-Encoding: gzip".
    bool gzip = false;
    // The server closes the connection after this reply.
    bool closeConnection = false;
    // When set, the reply (made when the request came) is held after the
    // delay until this answers true; asked on the server's thread.
    std::function<bool()> heldUntil;
    // When set, a Complete or Trickle reply's last body byte is held until
    // this answers true, asked on the server's thread: the client has the
    // head and the rest of the body meanwhile.
    std::function<bool()> lastByteHeldUntil;

    static TestHttpResponse text(int statusCode, const QByteArray &body,
                                 const QByteArray &contentType = "text/plain; charset=utf-8");
    static TestHttpResponse redirect(int statusCode, const QByteArray &location);
    static TestHttpResponse notFound();

    TestHttpResponse &withHeader(const QByteArray &name, const QByteArray &value);

    // The status line and header block, with Content-Length of `bodyLength`
    // added unless the headers frame the body themselves.
    QByteArray head(qsizetype bodyLength) const;
};

// The gzip (RFC 1952) form of `data`.
QByteArray gzipCompress(const QByteArray &data);

} // namespace tavik
