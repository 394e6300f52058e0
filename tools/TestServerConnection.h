#pragma once

#include "tools/HttpRequestParser.h"
#include "tools/TestHttpResponse.h"

#include <QObject>
#include <QTimer>
#include <optional>

class QTcpSocket;

namespace tavik {

class TestHttpServer;

// One accepted connection on the server's thread: parses requests, answers
// them one at a time in order, and carries out the scripted misbehaviour.
// Deletes itself when the connection closes.
class TestServerConnection : public QObject
{
public:
    TestServerConnection(QTcpSocket *socket, int number, TestHttpServer *server, QObject *parent);

private:
    void readAvailable();
    void answerNext();
    void deliver(const TestHttpResponse &response, bool closeAfter);
    void deliverOnceReleased(const TestHttpResponse &response, bool closeAfter);
    void deliverLastByteOnceReleased(const TestHttpResponse &response, bool closeAfter);
    void trickle();
    void finishReply(bool closeAfter);

    QTcpSocket *m_socket;
    const int m_number;
    TestHttpServer *m_server;
    HttpRequestParser m_parser;
    bool m_busy = false;
    bool m_closing = false;

    QTimer m_trickleTimer;
    QByteArray m_trickleRest;
    int m_trickleBytes = 1;
    bool m_trickleClose = false;
    // A trickled reply whose last byte waits for its release.
    std::optional<TestHttpResponse> m_trickleHeldReply;
};

} // namespace tavik
