/*
 * Serves one accepted socket on the server's thread. Bytes read go to the request parser, and
 * answerNext takes one parsed request at a time, asks TestHttpServer::respond for the reply and
 * passes it on. A reply goes through an optional delay timer, then deliverOnceReleased, which
 * polls heldUntil, then deliver, which writes it by its delivery mode, perhaps trickling the body
 * on m_trickleTimer or holding back its last byte. m_busy blocks the next request until
 * finishReply clears it, and m_closing stops all answering once the socket is being shut.
 */
#include "tools/TestServerConnection.h"

#include "tools/TestHttpServer.h"

#include <QTcpSocket>
#include <utility>

namespace tavik {

TestServerConnection::TestServerConnection(QTcpSocket *socket, int number, TestHttpServer *server,
                                           QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_number(number)
    , m_server(server)
{
    // Reparenting makes the socket die with this object, which is itself deleted once the socket
    // disconnects.
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &TestServerConnection::readAvailable);
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    connect(&m_trickleTimer, &QTimer::timeout, this, &TestServerConnection::trickle);
    // Bytes may have arrived before readyRead was connected, so they are read at once.
    readAvailable();
}

void TestServerConnection::readAvailable()
{
    m_parser.feed(m_socket->readAll());
    answerNext();
}

void TestServerConnection::answerNext()
{
    // Replies go out one at a time and in order. A request that arrives meanwhile waits in the
    // parser until finishReply calls here again.
    if (m_busy || m_closing)
        return;
    std::optional<TestHttpRequest> request = m_parser.next();
    // A parse error ends the connection with a 400 that asks for close, and after that no further
    // request is read.
    if (m_parser.hasError()) {
        m_closing = true;
        TestHttpResponse bad = TestHttpResponse::text(400, "malformed request");
        bad.closeConnection = true;
        m_socket->write(bad.head(bad.body.size()) + bad.body);
        m_socket->disconnectFromHost();
        return;
    }
    if (!request)
        return;
    request->connectionNumber = m_number;

    const TestHttpResponse response = m_server->respond(*request);
    // The connection closes after the reply if the script asks for it, if the client sent
    // Connection: close in any letter case, or if the request is HTTP/1.0.
    const bool closeAfter = response.closeConnection
        || request->header("Connection").compare("close", Qt::CaseInsensitive) == 0
        || request->version == "HTTP/1.0";
    m_busy = true;
    if (response.delayMs > 0)
        QTimer::singleShot(response.delayMs, this, [this, response, closeAfter] {
            deliverOnceReleased(response, closeAfter);
        });
    else
        deliverOnceReleased(response, closeAfter);
}

namespace {
// Held replies are asked again on their connection's timer, so that other
// connections are answered while one reply is held.
constexpr int HeldCheckMs = 5;
} // namespace

void TestServerConnection::deliverOnceReleased(const TestHttpResponse &response, bool closeAfter)
{
    // This is polled every HeldCheckMs on this connection's own timer, so other connections keep
    // being answered while a test holds this reply.
    if (response.heldUntil && !response.heldUntil()) {
        QTimer::singleShot(HeldCheckMs, this, [this, response, closeAfter] {
            deliverOnceReleased(response, closeAfter);
        });
        return;
    }
    deliver(response, closeAfter);
}

void TestServerConnection::deliver(const TestHttpResponse &scripted, bool closeAfter)
{
    TestHttpResponse response = scripted;
    response.closeConnection = closeAfter;
    // Compression happens before the head is built, so Content-Length counts the compressed body.
    if (response.gzip) {
        response.body = gzipCompress(response.body);
        response.withHeader("Content-Encoding", "gzip");
    }
    const QByteArray head = response.head(response.body.size());

    switch (response.delivery) {
    case TestHttpResponse::Delivery::Complete:
        // Everything but the last byte goes out now. An empty body has nothing to hold back, so it
        // is written whole.
        if (response.lastByteHeldUntil && !response.body.isEmpty()) {
            m_socket->write(head + response.body.chopped(1));
            deliverLastByteOnceReleased(response, closeAfter);
            return;
        }
        m_socket->write(head + response.body);
        finishReply(closeAfter);
        return;
    case TestHttpResponse::Delivery::Trickle:
        m_socket->write(head);
        m_trickleRest = response.body;
        m_trickleHeldReply.reset();
        if (response.lastByteHeldUntil && !response.body.isEmpty()) {
            m_trickleRest.chop(1);
            m_trickleHeldReply = response;
        }
        // At least one byte goes out per tick, even when trickleBytes is zero or negative.
        m_trickleBytes = qMax(1, response.trickleBytes);
        m_trickleClose = closeAfter;
        m_trickleTimer.start(response.trickleIntervalMs);
        return;
    case TestHttpResponse::Delivery::StallAfterHeaders:
        // Stays busy: nothing more is ever sent on this connection.
        m_socket->write(head);
        return;
    case TestHttpResponse::Delivery::DropBeforeReply:
        m_closing = true;
        m_socket->abort();
        return;
    case TestHttpResponse::Delivery::DropMidBody:
        m_closing = true;
        m_socket->write(head + response.body.left(response.body.size() / 2));
        m_socket->flush();
        m_socket->abort();
        return;
    }
}

void TestServerConnection::deliverLastByteOnceReleased(const TestHttpResponse &response,
                                                       bool closeAfter)
{
    if (!response.lastByteHeldUntil()) {
        QTimer::singleShot(HeldCheckMs, this, [this, response, closeAfter] {
            deliverLastByteOnceReleased(response, closeAfter);
        });
        return;
    }
    m_socket->write(response.body.right(1));
    finishReply(closeAfter);
}

void TestServerConnection::trickle()
{
    m_socket->write(m_trickleRest.left(m_trickleBytes));
    m_trickleRest.remove(0, m_trickleBytes);
    // Once the rest is written, a held last byte takes over from finishReply. std::exchange clears
    // the held reply, so it is sent only once.
    if (m_trickleRest.isEmpty()) {
        m_trickleTimer.stop();
        if (m_trickleHeldReply)
            deliverLastByteOnceReleased(*std::exchange(m_trickleHeldReply, std::nullopt),
                                        m_trickleClose);
        else
            finishReply(m_trickleClose);
    }
}

void TestServerConnection::finishReply(bool closeAfter)
{
    if (closeAfter) {
        m_closing = true;
        m_socket->disconnectFromHost();
        return;
    }
    m_busy = false;
    // Requests that arrived while this one was answered (pipelining).
    answerNext();
}

} // namespace tavik
