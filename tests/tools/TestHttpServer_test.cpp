/*
 * Exercises TestHttpServer over a real loopback socket, with a blocking client on the test thread
 * and the server on its own thread. Each test fixture starts a server whose shared state is a
 * CountingState and opens one client connection. The tests check routing by method and path, the
 * request log, keep-alive, pipelined order under a delayed reply, gzip bodies, the 400-and-close
 * answer to garbage, and the limits on the request log. Handlers reach the shared state through
 * their second argument, and the test reads it through withState.
 */
#include "tools/TestHttpServer.h"

#include <QTcpSocket>
#include <gtest/gtest.h>
#include <zlib.h>

using tavik::TestHttpRequest;
using tavik::TestHttpResponse;
using tavik::TestHttpServer;
using tavik::TestServerState;

namespace {

// One reply split at the first blank line: the status line and headers without the terminating
// CRLFCRLF, then exactly Content-Length bytes of body.
struct RawReply
{
    QByteArray head;
    QByteArray body;
};

// A blocking HTTP client on one socket; the server runs on its own thread,
// so no event loop is needed here. Bytes past one reply stay for the next.
class RawClient
{
public:
    bool connectTo(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        return m_socket.waitForConnected(5000);
    }

    void send(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.waitForBytesWritten(5000);
    }

    RawReply readReply()
    {
        RawReply reply;
        // Keeps reading until a whole head is buffered; fill gives up after 5 s without data, and
        // then an empty reply is returned.
        while (!m_buffer.contains("\r\n\r\n") && fill()) { }
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return reply;
        reply.head = m_buffer.left(end);
        // The head is lowercased only for the search, so any capitalisation of the header matches;
        // 16 is the length of "content-length: ". For a head containing "Content-Length: 6\r\n"
        // this yields 6.
        const qsizetype lengthAt = reply.head.toLower().indexOf("content-length: ");
        const qsizetype length
            = reply.head.mid(lengthAt + 16).split('\r').first().trimmed().toLongLong();
        // Reads until the body is complete, and then only that many bytes are consumed. Anything
        // after them, such as a pipelined second reply, stays in m_buffer for the next call.
        while (m_buffer.size() < end + 4 + length && fill()) { }
        reply.body = m_buffer.mid(end + 4, length);
        m_buffer.remove(0, end + 4 + length);
        return reply;
    }

    // True once the peer has closed the connection; false if 5 s pass with the socket still open.
    bool waitForClose()
    {
        while (m_socket.state() != QAbstractSocket::UnconnectedState) {
            if (!m_socket.waitForDisconnected(5000))
                return false;
        }
        return true;
    }

private:
    bool fill()
    {
        if (!m_socket.waitForReadyRead(5000))
            return false;
        m_buffer += m_socket.readAll();
        return true;
    }

    QTcpSocket m_socket;
    QByteArray m_buffer;
};

// Window bits of 15 + 16 make zlib expect a gzip header and trailer rather than a zlib wrapper. A
// single Z_FINISH call inflates into a 64 KiB buffer, which is then cut to total_out bytes.
QByteArray gunzip(const QByteArray &data)
{
    z_stream stream {};
    inflateInit2(&stream, 15 + 16);
    QByteArray output(64 * 1024, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(output.data());
    stream.avail_out = uInt(output.size());
    inflate(&stream, Z_FINISH);
    output.resize(qsizetype(stream.total_out));
    inflateEnd(&stream);
    return output;
}

// Shared state whose counter is raised by the /token handler, so the test can see how many
// requests actually reached it.
class CountingState : public TestServerState
{
public:
    int calls = 0;
};

class TestHttpServerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        ASSERT_TRUE(m_client.connectTo(m_server.port()));
    }

    RawReply exchange(const QByteArray &request)
    {
        m_client.send(request);
        return m_client.readReply();
    }

    // The server owns its state, so the CountingState is handed over at construction.
    TestHttpServer m_server { std::make_unique<CountingState>() };
    RawClient m_client;
};

} // namespace

TEST_F(TestHttpServerTest, answersByRouteAndRecordsEveryRequest)
{
    m_server.route("POST", "/token", [](const TestHttpRequest &request, TestServerState &state) {
        // The state is shared by every request, so the count runs across requests. The first POST
        // answers "body 1" and the second "more 2".
        const int calls = ++static_cast<CountingState &>(state).calls;
        return TestHttpResponse::text(200, request.body + ' ' + QByteArray::number(calls));
    });

    const RawReply first = exchange("POST /token?a=1 HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n"
                                    "Authorization: Bearer t\r\n\r\nbody");
    const RawReply second = exchange("POST /token HTTP/1.1\r\nContent-Length: 4\r\n\r\nmore");
    // The route is registered for POST only, so a GET to the same path gets a 404 and never calls
    // the handler.
    const RawReply missing = exchange("GET /token HTTP/1.1\r\n\r\n");

    EXPECT_TRUE(first.head.startsWith("HTTP/1.1 200 "));
    EXPECT_EQ(first.body, QByteArray("body 1"));
    EXPECT_EQ(second.body, QByteArray("more 2"));
    EXPECT_TRUE(missing.head.startsWith("HTTP/1.1 404 "));

    // The log keeps unrouted requests too, so the 404 GET is the third entry while the handler
    // count stays at 2.
    const QList<TestHttpRequest> requests = m_server.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].query, QByteArray("a=1"));
    // The header was sent as "Authorization", so this lookup in lowercase shows that header names
    // match without regard to case.
    EXPECT_EQ(requests[0].header("authorization"), QByteArray("Bearer t"));
    EXPECT_EQ(requests[0].body, QByteArray("body"));
    // One connection, kept alive for all three.
    EXPECT_EQ(m_server.acceptedConnections(), 1);
    // The request log numbers connections from 1, and all three requests came over the fixture's
    // single socket.
    EXPECT_EQ(requests[2].connectionNumber, 1);
    int calls = 0;
    m_server.withState(
        [&](TestServerState &state) { calls = static_cast<CountingState &>(state).calls; });
    EXPECT_EQ(calls, 2);
}

TEST_F(TestHttpServerTest, answersPipelinedRequestsInOrderEvenWhenTheFirstIsSlow)
{
    TestHttpResponse slow = TestHttpResponse::text(200, "first");
    // The reply to /1 is held back 200 ms. /2 could be answered at once, so receiving "first"
    // before "second" shows that replies keep request order.
    slow.delayMs = 200;
    m_server.route("GET", "/1", slow);
    m_server.route("GET", "/2", TestHttpResponse::text(200, "second"));

    // Both requests go out in one write, so the server receives them in the same piece.
    m_client.send("GET /1 HTTP/1.1\r\n\r\nGET /2 HTTP/1.1\r\n\r\n");
    EXPECT_EQ(m_client.readReply().body, QByteArray("first"));
    EXPECT_EQ(m_client.readReply().body, QByteArray("second"));
}

TEST_F(TestHttpServerTest, sendsGzipBodiesAndAnswersGarbageWith400)
{
    TestHttpResponse zipped = TestHttpResponse::text(200, "compress me please");
    zipped.gzip = true;
    m_server.route("GET", "/z", zipped);

    const RawReply reply = exchange("GET /z HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(reply.head.contains("Content-Encoding: gzip"));
    EXPECT_EQ(gunzip(reply.body), QByteArray("compress me please"));

    // "NONSENSE" has no three-part request line, so it cannot be parsed. The server answers 400
    // and then drops the connection.
    const RawReply bad = exchange("NONSENSE\r\n\r\n");
    EXPECT_TRUE(bad.head.startsWith("HTTP/1.1 400 "));
    EXPECT_TRUE(m_client.waitForClose());
}

TEST_F(TestHttpServerTest, theRequestLogKeepsTheNewestRequestsWithinItsLimits)
{
    // Handlers see the whole body whatever the log keeps.
    QList<qsizetype> seenBodySizes;
    m_server.route("POST", "/up", [&](const TestHttpRequest &request, TestServerState &) {
        seenBodySizes << request.body.size();
        return TestHttpResponse::text(200, "ok");
    });
    // Builds a POST whose Content-Length matches the body, so each call is one complete request on
    // the kept-alive connection.
    const auto post = [this](const QByteArray &body) {
        return exchange("POST /up HTTP/1.1\r\nContent-Length: " + QByteArray::number(body.size())
                        + "\r\n\r\n" + body);
    };
    const auto loggedBodies = [this] {
        QList<QByteArray> bodies;
        for (const TestHttpRequest &request : m_server.requests())
            bodies << request.body;
        return bodies;
    };

    // The arguments are a maximum count and a maximum byte total. After a, b, c and d only the
    // newest three remain.
    m_server.setRequestLogLimits(3, 1000);
    for (const char *body : { "a", "b", "c", "d" })
        post(body);
    EXPECT_EQ(loggedBodies(), QList<QByteArray>({ "b", "c", "d" })) << "by count";

    // Tracing the byte limit of 1000: after x the log is c, d, x; after y it is d, x, y (802
    // bytes). Adding z would make x, y, z total 1200, so x is dropped and y, z remain.
    post(QByteArray(400, 'x'));
    post(QByteArray(400, 'y'));
    EXPECT_EQ(loggedBodies(),
              QList<QByteArray>({ "d", QByteArray(400, 'x'), QByteArray(400, 'y') }))
        << "by bytes";
    post(QByteArray(400, 'z'));
    EXPECT_EQ(loggedBodies(), QList<QByteArray>({ QByteArray(400, 'y'), QByteArray(400, 'z') }))
        << "by bytes";

    // One request over the byte limit on its own: the newest, its body cut.
    post(QByteArray(5000, 'w'));
    // The 5000-byte body exceeds the byte limit on its own, so every older entry goes and its
    // logged copy is truncated. The handler still saw all 5000 bytes.
    const QList<QByteArray> bodies = loggedBodies();
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_GT(bodies[0].size(), 0);
    EXPECT_LT(bodies[0].size(), 1000);
    EXPECT_EQ(bodies[0], QByteArray(bodies[0].size(), 'w'));
    EXPECT_EQ(seenBodySizes.last(), 5000);

    // Tightened limits apply to what is already logged.
    post("small");
    // Lowering the count to 1 trims the existing log, leaving only the newest request.
    m_server.setRequestLogLimits(1, 1000);
    EXPECT_EQ(loggedBodies(), QList<QByteArray>({ "small" }));
}
