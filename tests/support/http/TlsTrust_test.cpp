#include "platform/UserDefaults.h"
#include "support/http/HttpTransport.h"
#include "support/http/TlsTrust.h"
#include "tests/common/TestSupport.h"
#include "tests/support/http/TestCertificates.h"
#include "tools/TestHttpServer.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <thread>

using tavik::HttpRequest;
using tavik::HttpResult;
using tavik::HttpTransport;
using tavik::TestHttpResponse;
using tavik::TestHttpServer;
using tavik::TlsTrust;

namespace {

// Each send runs on a fresh thread, so no connection verified under one
// setting is reused under the next.
HttpResult sendOnFreshThread(const QUrl &url)
{
    HttpRequest request;
    request.url = url;
    request.timeoutInterval = 10;
    std::optional<HttpResult> result;
    std::thread([&] { result = HttpTransport::send(request); }).join();
    return *result;
}

QString writeCaFile()
{
    const QString path = tavik::test::testHome() + QStringLiteral("/test-ca.pem");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(tavik::test::TestCaCertificatePem);
    return path;
}

// Answers "secure" under a certificate that only the test CA vouches for.
bool startServerOfTheTestCa(TestHttpServer &server)
{
    server.route("GET", "/", TestHttpResponse::text(200, "secure"));
    return server.startTls(tavik::test::TestServerCertificatePem,
                           tavik::test::TestServerPrivateKeyPem);
}

} // namespace

TEST(TlsTrust, anUnknownAuthorityIsRefusedUnlessItIsTheExtraCaFile)
{
    TestHttpServer server;
    ASSERT_TRUE(startServerOfTheTestCa(server));
    const QString caFile = writeCaFile();

    const HttpResult untrusted = sendOnFreshThread(server.url("/"));
    ASSERT_FALSE(untrusted.hasReply());
    EXPECT_EQ(untrusted.error().code(), -1202);

    qputenv(TlsTrust::ExtraCAFileEnvironment, QFile::encodeName(caFile));
    const HttpResult trusted = sendOnFreshThread(server.url("/"));
    qunsetenv(TlsTrust::ExtraCAFileEnvironment);
    ASSERT_TRUE(trusted.hasReply()) << trusted.error().description().toStdString();
    EXPECT_EQ(trusted.reply().body, QByteArray("secure"));

    // The user default works the same way; the certificate must still name
    // the host asked for.
    tavik::UserDefaults::standardUserDefaults().setString(TlsTrust::ExtraCAFileKey, caFile);
    const HttpResult fromDefaults = sendOnFreshThread(server.url("/"));
    QUrl wrongName = server.url("/");
    wrongName.setHost(QStringLiteral("localhost"));
    const HttpResult misnamed = sendOnFreshThread(wrongName);
    tavik::UserDefaults::standardUserDefaults().removeObject(TlsTrust::ExtraCAFileKey);
    EXPECT_TRUE(fromDefaults.hasReply());
    EXPECT_EQ(misnamed.error().code(), -1202);

    // Once the setting is gone the authority is unknown again.
    EXPECT_EQ(sendOnFreshThread(server.url("/")).error().code(), -1202);
}

TEST(TlsTrust, theEnvironmentWinsOverTheUserDefault)
{
    tavik::UserDefaults::standardUserDefaults().setString(TlsTrust::ExtraCAFileKey,
                                                          QStringLiteral("/from/defaults.pem"));
    EXPECT_EQ(TlsTrust::extraCAFile(), QStringLiteral("/from/defaults.pem"));
    qputenv(TlsTrust::ExtraCAFileEnvironment, "/from/environment.pem");
    EXPECT_EQ(TlsTrust::extraCAFile(), QStringLiteral("/from/environment.pem"));
    qunsetenv(TlsTrust::ExtraCAFileEnvironment);
    tavik::UserDefaults::standardUserDefaults().removeObject(TlsTrust::ExtraCAFileKey);
}

TEST(TlsTrust, aConnectionMadeUnderARemovedAuthorityIsNotReused)
{
    TestHttpServer server;
    ASSERT_TRUE(startServerOfTheTestCa(server));
    const QString caFile = writeCaFile();
    HttpRequest request;
    request.url = server.url("/");
    request.timeoutInterval = 10;

    // All on this thread, whose handle keeps its connections and TLS
    // sessions between requests.
    qputenv(TlsTrust::ExtraCAFileEnvironment, QFile::encodeName(caFile));
    const HttpResult trusted = HttpTransport::send(request);
    qunsetenv(TlsTrust::ExtraCAFileEnvironment);
    ASSERT_TRUE(trusted.hasReply()) << trusted.error().description().toStdString();
    const HttpResult afterRemoval = HttpTransport::send(request);
    ASSERT_FALSE(afterRemoval.hasReply());
    EXPECT_EQ(afterRemoval.error().code(), -1202);

    // The same through the user default, and trust comes back with it.
    tavik::UserDefaults::standardUserDefaults().setString(TlsTrust::ExtraCAFileKey, caFile);
    const HttpResult trustedAgain = HttpTransport::send(request);
    tavik::UserDefaults::standardUserDefaults().removeObject(TlsTrust::ExtraCAFileKey);
    EXPECT_TRUE(trustedAgain.hasReply());
    EXPECT_EQ(HttpTransport::send(request).error().code(), -1202);
}

// The workers of an operation queue send over TLS, then the queue goes and
// the program returns from main at once, as it does at quit. By then no
// worker holds a connection any more, and the process ends without a
// report of the sanitized build: TLS state left to a worker's thread exit
// would be torn down while OpenSSL's own clean-up at exit frees it (a double
// free, now and then). Several runs for that race.
TEST(TlsAtExit, aProgramWhoseQueueWorkersSentOverTlsEndsCleanly)
{
    TestHttpServer server;
    ASSERT_TRUE(startServerOfTheTestCa(server));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(TlsTrust::ExtraCAFileEnvironment), writeCaFile());
    for (int run = 0; run < 3; ++run) {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(TAVIK_POOL_REQUESTS_THEN_EXIT),
                      { server.url("/").toString() });
        ASSERT_TRUE(program.waitForStarted());
        // The limit only tells a hang from a slow machine.
        const bool ended = program.waitForFinished(120000);
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        const std::string errors = program.readAllStandardError().toStdString();
        ASSERT_TRUE(ended) << "run " << run << " still running; stderr: " << errors;
        ASSERT_EQ(program.exitStatus(), QProcess::NormalExit) << "run " << run << ": " << errors;
        ASSERT_EQ(program.exitCode(), 0) << "run " << run << ": " << errors;
        // Every request answered, no connection left once the join returned.
        EXPECT_EQ(program.readAllStandardOutput().trimmed(), QByteArray("8 0")) << errors;
    }
}
