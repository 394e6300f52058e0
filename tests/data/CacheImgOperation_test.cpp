/*
 * Tests CacheImgOperation against a local HTTP server started for each test. The cases cover the
 * cache file's name and place, storing byte for byte, and replacing an old file. They also check
 * that nothing is written after failed, stalled, dropped or cancelled downloads or for non-web
 * URLs, and they run twenty downloads through a queue. Results are read straight from the images
 * cache folder, and the server's request log shows what was fetched.
 */
#include "data/images/CacheImgOperation.h"
#include "platform/Paths.h"
#include "tests/common/TestSupport.h"
#include "tools/TestHttpServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tavik;

namespace {

class CacheImgOperationTest : public testing::Test
{
protected:
    // A failed start stops the test before its body runs.
    void SetUp() override { ASSERT_TRUE(server.start()); }

    QString url(const QByteArray &path) const { return server.url(path).toString(); }

    static QByteArray cached(const QString &imgURL)
    {
        QFile file(CacheImgOperation::cachePathForURL(imgURL));
        // The marker differs from any body the routes serve, so a missing file fails the
        // comparison visibly.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
    }

    static QStringList cacheFiles()
    {
        // Hidden is included so that a leftover dot-named temporary file is counted too.
        return QDir(CacheImgOperation::imageCacheFolder()).entryList(QDir::Files | QDir::Hidden);
    }

    TestHttpServer server;
};

QByteArray imageBytes()
{
    // An eight-byte PNG signature followed by 5000 bytes that count up from 0 to 250 and wrap,
    // 5008 bytes in all.
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; i < 5000; ++i)
        bytes.append(char(i % 251));
    return bytes;
}

} // namespace

TEST(CacheImgOperationNames, fileNameIsUpperCaseMD5OfTheURLInTheImagesCache)
{
    const QString imgURL = QStringLiteral("http://example.com/a.png");
    EXPECT_EQ(
        CacheImgOperation::generateHashForString(imgURL),
        QString::fromLatin1(
            QCryptographicHash::hash(imgURL.toUtf8(), QCryptographicHash::Md5).toHex().toUpper()));
    // The expected path is fixed text for the URL "x", so any change of hash or folder shows up.
    EXPECT_EQ(CacheImgOperation::cachePathForURL(QStringLiteral("x")),
              Paths::caches() + QStringLiteral("/images/9DD4E461268C8034F5C8564E155C67A6"));
}

TEST_F(CacheImgOperationTest, successfulReplyIsStoredByteForByte)
{
    // With the application name set by the test main, this version makes up the User-Agent checked
    // below. It is cleared afterwards so that later tests see no version.
    QCoreApplication::setApplicationVersion(QStringLiteral("9.8.7"));
    server.route("GET", "/img.png", TestHttpResponse::text(200, imageBytes(), "image/png"));
    // The query is part of the URL that names the cache file.
    const QString imgURL = url("/img.png?size=large");

    CacheImgOperation(imgURL).main();
    QCoreApplication::setApplicationVersion(QString());

    EXPECT_EQ(cached(imgURL), imageBytes());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].header("User-Agent"), "Tavik/9.8.7 - Image Caching");
    EXPECT_EQ(cacheFiles().size(), 1); // no temporary file left
}

TEST_F(CacheImgOperationTest, newDownloadReplacesTheCachedFile)
{
    server.route("GET", "/img.png", TestHttpResponse::text(200, "new", "image/png"));
    const QString imgURL = url("/img.png");
    QDir().mkpath(CacheImgOperation::imageCacheFolder());
    QFile old(CacheImgOperation::cachePathForURL(imgURL));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Longer than the new body, so a write that did not truncate would leave trailing bytes.
    old.write("an older and longer image");
    old.close();

    CacheImgOperation(imgURL).main();
    EXPECT_EQ(cached(imgURL), "new");
}

TEST_F(CacheImgOperationTest, failedDownloadsWriteNothing)
{
    server.route("GET", "/missing.png", TestHttpResponse::text(404, "<html>Not Found</html>"));
    server.route("GET", "/broken.png", TestHttpResponse::text(500, "<html>oops</html>"));
    server.route("GET", "/moved.png", TestHttpResponse::text(304, ""));
    TestHttpResponse stall = TestHttpResponse::text(200, imageBytes(), "image/png");
    stall.delivery = TestHttpResponse::Delivery::StallAfterHeaders;
    server.route("GET", "/slow.png", stall);
    TestHttpResponse dropped = TestHttpResponse::text(200, imageBytes(), "image/png");
    dropped.delivery = TestHttpResponse::Delivery::DropMidBody;
    server.route("GET", "/dropped.png", dropped);

    const struct
    {
        QByteArray path;
        bool stalls;
    } cases[] = { { "/missing.png", false },
                  { "/broken.png", false },
                  { "/moved.png", false },
                  { "/slow.png", true },
                  { "/dropped.png", false } };
    // The server's log keeps every request, so the count rises by exactly one per case.
    qsizetype requested = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        CacheImgOperation operation(url(c.path));
        // Only the stalled reply needs to be given up early.
        if (c.stalls)
            operation.setTimeoutInterval(1.0);
        operation.main();
        // The route was reached: nothing is stored because of its reply.
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), ++requested);
        EXPECT_EQ(requests.last().path, c.path);
        EXPECT_EQ(cacheFiles(), QStringList());
    }
}

TEST_F(CacheImgOperationTest, cancellingStopsADownloadUnderWay)
{
    TestHttpResponse stall = TestHttpResponse::text(200, imageBytes(), "image/png");
    stall.delivery = TestHttpResponse::Delivery::StallAfterHeaders;
    server.route("GET", "/slow.png", stall);
    OperationQueue queue(1);
    auto operation = std::make_shared<CacheImgOperation>(url("/slow.png"));
    // Far longer than the test waits below: only the cancel can end it in time.
    operation->setTimeoutInterval(60.0);
    queue.addOperation(operation);
    // Waits until the request has reached the server, so the cancel hits a download under way
    // rather than one not yet started.
    ASSERT_TRUE(test::spinUntil([&] { return server.requests().size() == 1; }));

    queue.cancelAllOperations();
    EXPECT_TRUE(test::spinUntil([&] { return queue.operationCount() == 0; }, 30000));
    EXPECT_EQ(cacheFiles(), QStringList());
}

TEST_F(CacheImgOperationTest, onlyWebURLsAreFetched)
{
    // A real file in the test home, so a file URL would have something to copy.
    QFile local(QDir::homePath() + QStringLiteral("/secret.txt"));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write("private");
    local.close();

    for (const QString &imgURL :
         { QStringLiteral("file://") + local.fileName(), QStringLiteral("not a url"), QString(),
           QStringLiteral("/img.png"), QStringLiteral("ftp://127.0.0.1/img.png"),
           QStringLiteral("javascript:alert(1)"), QStringLiteral("http://") }) {
        SCOPED_TRACE(imgURL.toStdString());
        CacheImgOperation(imgURL).main();
        EXPECT_EQ(cacheFiles(), QStringList());
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(CacheImgOperationTest, queueOfTenCachesEveryURLUnderItsOwnName)
{
    // The fallback answers any path with a body naming its target, so each file shows which URL it
    // came from.
    server.setFallback([](const TestHttpRequest &request, TestServerState &) {
        return TestHttpResponse::text(200, "image at " + request.target, "image/png");
    });
    // Paths that differ only in case are different images.
    QStringList urls { url("/Photo.JPG"), url("/photo.jpg") };
    for (int i = 0; i < 18; ++i)
        urls.append(url("/img" + QByteArray::number(i) + ".png"));

    OperationQueue queue(CacheImgOperation::QueueWidth);
    for (const QString &imgURL : urls)
        queue.addOperation(std::make_shared<CacheImgOperation>(imgURL));
    queue.waitUntilAllOperationsAreFinished();

    // Twenty URLs, two that differ only by case and eighteen numbered ones, each give one file.
    // urls[19] is the last numbered one, img17.
    EXPECT_EQ(cacheFiles().size(), urls.size());
    EXPECT_EQ(cached(urls[0]), "image at /Photo.JPG");
    EXPECT_EQ(cached(urls[1]), "image at /photo.jpg");
    EXPECT_EQ(cached(urls[19]), "image at /img17.png");
}
