/*
 * Runs a local HTTP or HTTPS test server on its own thread. listen() creates the listener on that
 * thread, and each accepted socket is handed to a numbered TestServerConnection. respond() turns a
 * request into a reply: it logs the request, picks a handler by method and path, and runs it
 * against the shared TestServerState. Routes, the request log and the state each have their own
 * mutex, because the test thread configures and inspects while the server thread answers. The
 * port, and so url(), is valid only after a successful start or startTls; stop() tears everything
 * down on the server thread and is also run by the destructor.
 */
#include "tools/TestHttpServer.h"

#include "tools/TestServerConnection.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

namespace tavik {

// A route registered under "*" matches any method, but only after an exact method match has
// failed.
const QByteArray TestHttpServer::AnyMethod = QByteArrayLiteral("*");

namespace {
QByteArray routeKey(const QByteArray &method, const QByteArray &path)
{
    // The key is built from the path alone, so a query string never affects which route is chosen.
    return method + ' ' + path;
}

// What a logged request costs, roughly: its bytes as received.
qsizetype loggedSize(const TestHttpRequest &request)
{
    qsizetype size = request.method.size() + request.target.size() + request.version.size()
        + request.body.size();
    for (const auto &header : request.headers)
        size += header.first.size() + header.second.size();
    return size;
}
} // namespace

TestHttpServer::TestHttpServer(std::unique_ptr<TestServerState> state)
    : m_state(state ? std::move(state) : std::make_unique<TestServerState>())
{
    // Until setFallback is called, unrouted requests get a 404.
    m_fallback
        = [](const TestHttpRequest &, TestServerState &) { return TestHttpResponse::notFound(); };
}

TestHttpServer::~TestHttpServer()
{
    stop();
}

bool TestHttpServer::start(quint16 port)
{
    m_requestedPort = port;
    // startTls does not set m_requestedPort, so it listens on whatever port this field already
    // holds.
    return listen([] { return new QTcpServer; });
}

bool TestHttpServer::startTls(const QByteArray &certificatePem, const QByteArray &privateKeyPem)
{
    m_tls = true;
    return listen([=] {
        auto *server = new QSslServer;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificateChain(QSslCertificate::fromData(certificatePem));
        configuration.setPrivateKey(QSslKey(privateKeyPem, QSsl::Rsa));
        // The server does not ask clients for certificates.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(configuration);
        // A client sets its TLS up after the connection is made (it reads
        // the system's CAs, seconds under a sanitizer on a loaded machine):
        // the server waits for its handshake as long as a request may take.
        server->setHandshakeTimeout(60000);
        return server;
    });
}

bool TestHttpServer::listen(const std::function<QTcpServer *()> &makeListener)
{
    // A repeated start creates no second listener; it reports whether the first listen succeeded.
    if (m_thread.isRunning())
        return m_port != 0;
    // Objects owned by this context live on the server thread, so the queued lambdas below run
    // there.
    m_threadContext = new QObject;
    m_threadContext->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("TestHttpServer"));
    m_thread.start();

    // BlockingQueuedConnection makes this thread wait until the lambda has run. That keeps the
    // by-reference capture of makeListener valid and means m_port is already set on return.
    // Calling this from the server thread itself would deadlock.
    QMetaObject::invokeMethod(
        m_threadContext,
        [this, &makeListener] {
            m_listener = makeListener();
            m_listener->setParent(m_threadContext);
            // Emitted once a connection is ready for use: for TLS only after
            // the handshake.
            QObject::connect(m_listener, &QTcpServer::pendingConnectionAvailable, m_listener,
                             [this] {
                                 while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
                                     // Connection numbers start at 1 and count each accepted
                                     // socket.
                                     const int number = ++m_acceptedConnections;
                                     new TestServerConnection(socket, number, this, m_listener);
                                 }
                             });
            // m_port is assigned only on success, and the caller's result is whether it is
            // nonzero.
            if (m_listener->listen(QHostAddress::LocalHost, m_requestedPort))
                m_port = m_listener->serverPort();
        },
        Qt::BlockingQueuedConnection);
    return m_port != 0;
}

void TestHttpServer::stop()
{
    if (!m_thread.isRunning())
        return;
    // Sockets must die on the thread that owns their notifiers.
    QMetaObject::invokeMethod(
        m_threadContext,
        [this] {
            // The listener is deleted on the server thread, because its sockets must be destroyed
            // on the thread that owns their notifiers.
            delete m_listener;
            m_listener = nullptr;
        },
        Qt::BlockingQueuedConnection);
    // quit() followed by wait() guarantees the thread has finished before the context object is
    // deleted on this thread.
    m_thread.quit();
    m_thread.wait();
    delete m_threadContext;
    m_threadContext = nullptr;
    m_port = 0;
}

QUrl TestHttpServer::url(const QByteArray &pathAndQuery) const
{
    const QByteArray scheme = m_tls ? "https" : "http";
    return QUrl::fromEncoded(scheme + "://127.0.0.1:" + QByteArray::number(m_port) + pathAndQuery);
}

void TestHttpServer::route(const QByteArray &method, const QByteArray &path, Handler handler)
{
    QMutexLocker locker(&m_routesMutex);
    // A route registered again for the same method and path replaces the earlier handler.
    m_routes.insert(routeKey(method, path), std::move(handler));
}

void TestHttpServer::route(const QByteArray &method, const QByteArray &path,
                           const TestHttpResponse &response)
{
    // The response is copied into the lambda, so every matching request gets the same reply,
    // including its delays and hold conditions.
    route(method, path,
          [response](const TestHttpRequest &, TestServerState &) { return response; });
}

void TestHttpServer::setFallback(Handler handler)
{
    QMutexLocker locker(&m_routesMutex);
    m_fallback = std::move(handler);
}

QList<TestHttpRequest> TestHttpServer::requests() const
{
    QMutexLocker locker(&m_requestsMutex);
    return m_requests;
}

QList<TestHttpRequest> TestHttpServer::requestsTo(const QByteArray &path) const
{
    QMutexLocker locker(&m_requestsMutex);
    QList<TestHttpRequest> found;
    for (const TestHttpRequest &request : m_requests) {
        if (request.path == path)
            found.append(request);
    }
    return found;
}

void TestHttpServer::clearRequests()
{
    QMutexLocker locker(&m_requestsMutex);
    m_requests.clear();
    m_loggedBytes = 0;
}

void TestHttpServer::setRequestLogLimits(qsizetype maxRequests, qsizetype maxBytes)
{
    QMutexLocker locker(&m_requestsMutex);
    // At least one request is always kept. The oldest entries are then dropped until both the
    // count limit and the byte limit fit.
    m_maxLoggedRequests = qMax<qsizetype>(1, maxRequests);
    m_maxLoggedBytes = qMax<qsizetype>(0, maxBytes);
    while (!m_requests.isEmpty()
           && (m_requests.size() > m_maxLoggedRequests || m_loggedBytes > m_maxLoggedBytes))
        m_loggedBytes -= loggedSize(m_requests.takeFirst());
}

void TestHttpServer::logRequest(TestHttpRequest request)
{
    // The caller must hold m_requestsMutex. A request larger than the whole budget has its body
    // cut: with a 1000-byte limit, a 1200-byte request with a 500-byte body keeps 300 body bytes.
    const qsizetype overBudget = loggedSize(request) - m_maxLoggedBytes;
    if (overBudget > 0)
        request.body.truncate(qMax<qsizetype>(0, request.body.size() - overBudget));
    const qsizetype size = loggedSize(request);
    // The comparison is >= because a slot has to be freed for the request about to be added. If
    // the request alone still exceeds the budget, the loop only stops once the log is empty.
    while (!m_requests.isEmpty()
           && (m_requests.size() >= m_maxLoggedRequests || m_loggedBytes + size > m_maxLoggedBytes))
        m_loggedBytes -= loggedSize(m_requests.takeFirst());
    m_loggedBytes += size;
    m_requests.append(std::move(request));
}

void TestHttpServer::withState(const std::function<void(TestServerState &)> &access)
{
    // This takes the same mutex that handlers run under, so test code never touches the state
    // while a handler is using it.
    QMutexLocker locker(&m_stateMutex);
    access(*m_state);
}

TestHttpServer::Handler TestHttpServer::handlerFor(const TestHttpRequest &request) const
{
    // Routes are looked up in order: exact method, then AnyMethod, then the fallback. The handler
    // is returned by copy, so it runs with the routes mutex already released.
    QMutexLocker locker(&m_routesMutex);
    if (auto found = m_routes.constFind(routeKey(request.method, request.path));
        found != m_routes.cend())
        return *found;
    if (auto found = m_routes.constFind(routeKey(AnyMethod, request.path));
        found != m_routes.cend())
        return *found;
    return m_fallback;
}

TestHttpResponse TestHttpServer::respond(const TestHttpRequest &request)
{
    {
        // The request is logged before it is handled, so it appears in the log even while its
        // handler blocks. The log lock is released before the state lock is taken, so this method
        // never holds both.
        QMutexLocker locker(&m_requestsMutex);
        logRequest(request);
    }
    const Handler handler = handlerFor(request);
    QMutexLocker locker(&m_stateMutex);
    TestHttpResponse response = handler(request, *m_state);
    // The server-wide latency is added on top of the handler's own delay; it is read atomically
    // because another thread may set it.
    response.delayMs += m_replyLatencyMs.load();
    return response;
}

} // namespace tavik
