/*
 * Runs DownloadManager end to end against a local TestHttpServer: real transfers into a folder
 * under the test home, numbering around taken names, cleanup after failures, replacing downloads
 * that go through a ".part" file, permissions, refused addresses, cancelling, and enclosure
 * downloads through EnclosureDownloads and a photo lookup. The Downloads fixture starts the
 * server, writes the folder into the shared UserDefaults that the manager also reads, and plugs in
 * a recording shell. It also counts list-change and completion notifications. Transfers finish
 * asynchronously, so each check first spins the event loop until the item reaches an end state.
 */
#include "data/records/Article.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "reading/DownloadManager.h"
#include "reading/DownloadShellPort.h"
#include "reading/EnclosureDownloads.h"
#include "tests/common/TestSupport.h"
#include "tests/reading/SlowedRename.h"
#include "tools/TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavik;

namespace {

// Records each notice as "title / description" and counts requests to show the downloads window.
// The third argument is ignored.
struct RecordingShell : DownloadShellPort
{
    void growlNotify(const QString &title, const QString &description, const QString &) override
    {
        notices << title + QStringLiteral(" / ") + description;
    }
    void conditionalShowDownloadsWindow() override { ++windowShown; }

    QStringList notices;
    int windowShown = 0;
};

// Records every lookup as "kind:key" and returns a fixed answer. The mutex lets lookup run on
// another thread while the test reads asked under the same lock.
struct FakePhotoLookup : PhotoLookupPort
{
    QString lookup(PhotoKind kind, const QString &key) override
    {
        std::lock_guard lock(mutex);
        asked << QStringLiteral("%1:%2").arg(kind == PhotoKind::Flickr ? "flickr" : "instagram",
                                             key);
        return answer;
    }
    std::mutex mutex;
    QStringList asked;
    QString answer;
};

// Fills with a repeating a–z pattern, so a truncated or shifted file differs: for size 28 it is
// the alphabet followed by "ab".
QByteArray content(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

// A missing file reads as "<missing>", so a comparison fails with a readable value instead of an
// empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class Downloads : public ::testing::Test
{
protected:
    // Short idle timeouts let the stalled reply in the failure case end as Failed within the spin
    // wait. The overlapping case raises them because its replies are held on purpose.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        folder = test::testHome() + QStringLiteral("/downloads");
        ASSERT_TRUE(QDir().mkpath(folder));
        UserDefaults::standardUserDefaults().setString(DownloadManager::DownloadFolderKey, folder);
        manager.setShellPort(&shell);
        manager.setIdleTimeouts(2, 2);
        // Both observers capture this, so they are removed in TearDown before the fixture goes
        // away. The default center outlives each test.
        changes = NotificationCenter::defaultCenter().addObserver(
            DownloadManager::DownloadsListChangeNotification, {},
            [this](const Notification &) { ++changeCount; });
        completed = NotificationCenter::defaultCenter().addObserver(
            DownloadManager::DownloadCompletedNotification, {},
            [this](const Notification &n) { completedNames << n.object.toString(); });
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(changes);
        NotificationCenter::defaultCenter().removeObserver(completed);
    }

    QString url(const QByteArray &path) const { return server.url(path).toString(); }
    // Treats every state ordered at or after Done as an end state, which covers Failed and
    // Cancelled as well.
    bool settled(const DownloadItemPtr &item)
    {
        return test::spinUntil([&] { return item->state() >= DownloadItem::Done; });
    }
    // Hidden and system entries are listed too, so no leftover file escapes the emptiness checks.
    QStringList filesInFolder() const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    TestHttpServer server;
    QString folder;
    RecordingShell shell;
    // Built on the same standard defaults that SetUp writes the download folder into.
    DownloadManager manager { UserDefaults::standardUserDefaults() };
    NotificationCenter::ObserverToken changes = 0;
    NotificationCenter::ObserverToken completed = 0;
    int changeCount = 0;
    QStringList completedNames;
};

} // namespace

TEST_F(Downloads, aCompleteDownloadLandsBesideATakenNameAndIsReported)
{
    const QByteArray body = content(300000);
    server.route("GET", "/show.mp3", TestHttpResponse::text(200, body, "audio/mpeg"));
    {
        QFile taken(folder + QStringLiteral("/show.mp3"));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write("mine");
    }

    // show.mp3 already holds "mine", so the download must land under the first numbered name and
    // leave that file alone.
    const DownloadItemPtr item = manager.downloadFile(
        manager.fullDownloadPath(QStringLiteral("show.mp3")), url("/show.mp3"));
    ASSERT_TRUE(item);
    // The transfer runs asynchronously, so right after the call the item is only Created.
    EXPECT_EQ(item->state(), DownloadItem::Created);
    ASSERT_TRUE(settled(item));

    EXPECT_EQ(item->state(), DownloadItem::Done);
    EXPECT_EQ(item->filename(), folder + QStringLiteral("/show-1.mp3"));
    EXPECT_EQ(readFile(item->filename()), body);
    EXPECT_EQ(readFile(folder + QStringLiteral("/show.mp3")), QByteArray("mine"));
    EXPECT_EQ(item->size(), body.size());
    EXPECT_EQ(item->expectedSize(), body.size());
    EXPECT_TRUE(item->startTime().isValid());
    EXPECT_EQ(manager.activeDownloads(), 0);
    EXPECT_EQ(shell.windowShown, 1);
    EXPECT_EQ(shell.notices,
              QStringList { QStringLiteral("Download completed / File show-1.mp3 downloaded") });
    EXPECT_EQ(completedNames, QStringList { QStringLiteral("show-1.mp3") });
    EXPECT_GE(changeCount, 4); // begin, response, data, finish
    // The match ignores case ("SHOW-1.mp3"), and a file that merely exists in the folder, like
    // show.mp3, does not count as downloaded.
    EXPECT_TRUE(manager.isFileDownloaded(folder + QStringLiteral("/SHOW-1.mp3")));
    EXPECT_FALSE(manager.isFileDownloaded(folder + QStringLiteral("/show.mp3")));

    // Saved on finishing.
    const QVariantList saved
        = UserDefaults::standardUserDefaults().arrayForKey(DownloadManager::DownloadsListKey);
    ASSERT_EQ(saved.size(), 1);
    // The first element of each saved entry is the file path.
    EXPECT_EQ(saved.first().toList().value(0).toString(), item->filename());
}

TEST_F(Downloads, aBodyWithoutLengthCountsWhatArrives)
{
    // The chunks carry 5 + 6 = 11 bytes and no Content-Length, so the expected size stays -1 and
    // only what arrives is counted.
    TestHttpResponse chunked
        = TestHttpResponse::text(200, "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
    chunked.withHeader("Transfer-Encoding", "chunked");
    server.route("GET", "/feed.opml", chunked);

    const DownloadItemPtr item
        = manager.downloadFile(folder + QStringLiteral("/feed.opml"), url("/feed.opml"));
    ASSERT_TRUE(item && settled(item));
    EXPECT_EQ(item->state(), DownloadItem::Done);
    EXPECT_EQ(item->expectedSize(), -1);
    EXPECT_EQ(readFile(item->filename()), QByteArray("hello world"));
}

TEST_F(Downloads, failuresLeaveNoPartialFileAndAreReported)
{
    TestHttpResponse dropped = TestHttpResponse::text(200, content(200000));
    dropped.delivery = TestHttpResponse::Delivery::DropMidBody;
    server.route("GET", "/dropped.bin", dropped);
    TestHttpResponse stalled = TestHttpResponse::text(200, content(1000));
    stalled.delivery = TestHttpResponse::Delivery::StallAfterHeaders;
    server.route("GET", "/stalled.bin", stalled);
    server.route("GET", "/missing.bin", TestHttpResponse::notFound());

    // The three ways to fail: the connection drops mid-body, the reply stalls after its headers
    // until the idle timeout, or the server answers 404. Notices are cleared per round so each is
    // checked alone.
    for (const QByteArray name : { "dropped.bin", "stalled.bin", "missing.bin" }) {
        shell.notices.clear();
        const DownloadItemPtr item = manager.downloadFile(
            folder + QLatin1Char('/') + QString::fromLatin1(name), url("/" + name));
        ASSERT_TRUE(item && settled(item)) << name.constData();
        EXPECT_EQ(item->state(), DownloadItem::Failed) << name.constData();
        EXPECT_EQ(shell.notices,
                  QStringList { QStringLiteral("Download failed / File %1 failed to download")
                                    .arg(QString::fromLatin1(name)) });
        // The folder is polled rather than checked once, so the partial file may disappear after
        // the state has already changed.
        EXPECT_TRUE(test::spinUntil([&] { return filesInFolder().isEmpty(); }))
            << filesInFolder().join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(manager.activeDownloads(), 0);
    }
    EXPECT_TRUE(completedNames.isEmpty());
    // Failed items stay listed and saved.
    EXPECT_EQ(manager.downloadsList().size(), 3);
    EXPECT_EQ(
        UserDefaults::standardUserDefaults().arrayForKey(DownloadManager::DownloadsListKey).size(),
        3);
}

// A partial file left beside the chosen one by a transfer that never ended
// (the program killed) goes with the next replacing download, whether that
// one succeeds or fails; the partial file of a download still running stays
// its own until it is done.
TEST_F(Downloads, aReplacingDownloadClearsAStalePartialFileButNoRunningOne)
{
    server.route("GET", "/good.opml", TestHttpResponse::text(200, "<opml/>"));
    server.route("GET", "/missing.opml", TestHttpResponse::notFound());
    TestHttpResponse slow = TestHttpResponse::text(200, content(20000));
    slow.delivery = TestHttpResponse::Delivery::Trickle;
    slow.trickleIntervalMs = 20;
    slow.trickleBytes = 100;
    server.route("GET", "/slow.opml", slow);
    const QString path = folder + QStringLiteral("/subscriptions.opml");
    const QString part = path + QStringLiteral(".part");
    const auto write = [](const QString &file, const QByteArray &bytes) {
        QFile out(file);
        return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
    };
    const auto replace = [&](const QByteArray &route) {
        return manager.downloadFile(path, url(route), nullptr,
                                    DownloadManager::Existing::ReplaceOnSuccess);
    };

    const struct
    {
        QByteArray route;
        DownloadItem::State state;
        QByteArray contents;
    } cases[] = {
        { "/good.opml", DownloadItem::Done, "<opml/>" },
        { "/missing.opml", DownloadItem::Failed, "old export" },
    };
    // Each round plants an old file and a stale partial file. Success replaces the contents and
    // failure keeps "old export", but either way the folder ends with only the chosen file.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.route.constData());
        ASSERT_TRUE(write(path, "old export"));
        ASSERT_TRUE(write(part, "left by a killed export"));
        const DownloadItemPtr item = replace(c.route);
        ASSERT_TRUE(item && settled(item));
        EXPECT_EQ(item->state(), c.state);
        EXPECT_EQ(readFile(path), c.contents);
        EXPECT_EQ(filesInFolder(), QStringList { QStringLiteral("subscriptions.opml") });
    }

    // 20000 bytes at 100 per 20 ms take about 200 × 20 ms = 4 s, so this download is still running
    // while the next one starts and ends.
    const DownloadItemPtr running = replace("/slow.opml");
    ASSERT_TRUE(running);
    ASSERT_TRUE(test::spinUntil([&] { return running->size() > 0; }));
    ASSERT_TRUE(QFile::exists(part));
    const DownloadItemPtr beside = replace("/good.opml");
    ASSERT_TRUE(beside && settled(beside));
    EXPECT_EQ(beside->state(), DownloadItem::Done);
    // The second download ended without removing the partial file of the first, which is still
    // being written.
    EXPECT_TRUE(QFile::exists(part));
    ASSERT_TRUE(settled(running));
    EXPECT_EQ(running->state(), DownloadItem::Done);
    // The slow download finishes last, so its bytes are the ones left in place.
    EXPECT_EQ(readFile(path), content(20000));
    EXPECT_EQ(filesInFolder(), QStringList { QStringLiteral("subscriptions.opml") });
}

// Replacing downloads of one name that overlap, in every order in which they
// can finish. Each row is a run of steps over downloads 0, 1 (and 2), all
// asked for at the start: "h<k>", k's reply begins and k makes its partial
// file; "f<k>", the rest of k's reply comes and k moves its file into place.
// The move is slowed, and the step after it is taken while the file has
// moved but its download is still inside the move, when the name of its
// partial file is free for another download. Every download succeeds, and
// the chosen file is the last one moved.
TEST_F(Downloads, overlappingReplacingDownloadsEachEndWithTheirOwnBytes)
{
    // Replies wait on gates that a step may open only much later, so the short idle timeouts from
    // SetUp would fail them.
    manager.setIdleTimeouts(60, 60);
    const QString path = folder + QStringLiteral("/subscriptions.opml");
    // Each body differs in length and letter, so the chosen file shows which download it came
    // from: body(1) is 20001 'B's.
    const auto body = [](int k) { return QByteArray(20000 + k, char('A' + k)); };
    const test::SlowedRename slowedRename(150);

    for (const char *steps :
         { "h0 f0 h1 f1", "h0 h1 f1 f0", "h0 f0 h1 h2 f1 f2", "h0 f0 h1 h2 f2 f1",
           "h0 h1 f1 h2 f0 f2", "h0 h1 f1 h2 f2 f0", "h0 h1 h2 f2 f0 f1", "h0 h1 h2 f2 f1 f0" }) {
        SCOPED_TRACE(steps);
        const QStringList run = QString::fromLatin1(steps).split(QLatin1Char(' '));
        // Every download has one "h" and one "f" step, so "h0 f0 h1 h2 f1 f2" has 6 / 2 = 3
        // downloads.
        const int count = int(run.size() / 2);
        struct Gates
        {
            std::array<std::atomic<bool>, 3> head {};
            std::array<std::atomic<bool>, 3> end {};
        };
        // Shared because the server's hold callbacks keep the gates and may run after this round's
        // locals are gone.
        const auto gates = std::make_shared<Gates>();
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old export") > 0);
        }
        shell.notices.clear();
        QList<DownloadItemPtr> items;
        for (int k = 0; k < count; ++k) {
            const QByteArray route = "/export-" + QByteArray::number(k);
            TestHttpResponse reply = TestHttpResponse::text(200, body(k));
            reply.heldUntil = [gates, k] { return gates->head[k].load(); };
            reply.lastByteHeldUntil = [gates, k] { return gates->end[k].load(); };
            server.route("GET", route, reply);
            // Every download is requested before any step opens a gate, so they all overlap.
            items << manager.downloadFile(path, url(route), nullptr,
                                          DownloadManager::Existing::ReplaceOnSuccess);
            ASSERT_TRUE(items.last());
        }

        // The rename count carries over between rows, so each row counts moves from where the last
        // one ended.
        int moves = slowedRename.moved();
        int moving = -1; // the download inside its move during this step
        int lastMoved = -1;
        for (const QString &step : run) {
            const int k = step.at(1).digitValue();
            if (step.at(0) == QLatin1Char('h')) {
                gates->head[k] = true;
                // The expected size matches the body once the reply headers have arrived.
                ASSERT_TRUE(
                    test::spinUntil([&] { return items.at(k)->expectedSize() == body(k).size(); }));
            } else {
                gates->end[k] = true;
                ++moves;
                // Waits until a new move has started or the download has already ended.
                ASSERT_TRUE(test::spinUntil([&] {
                    return slowedRename.moved() >= moves
                        || items.at(k)->state() >= DownloadItem::Done;
                }));
            }
            // The download that moved during the previous step must finish now that the next step
            // has happened inside its move.
            if (moving >= 0) {
                ASSERT_TRUE(settled(items.at(moving)));
            }
            moving = step.at(0) == QLatin1Char('f') ? k : -1;
            // For "h0 h1 f1 f0" lastMoved ends as 0, so the chosen file must hold body(0), 20000
            // 'A's.
            lastMoved = moving >= 0 ? k : lastMoved;
        }
        for (const DownloadItemPtr &item : std::as_const(items))
            ASSERT_TRUE(settled(item));

        for (int k = 0; k < count; ++k)
            EXPECT_EQ(items.at(k)->state(), DownloadItem::Done) << "download " << k;
        EXPECT_EQ(shell.notices.filter(QStringLiteral("failed")), QStringList());
        const QByteArray chosen = readFile(path);
        EXPECT_TRUE(chosen == body(lastMoved))
            << "the chosen file holds " << chosen.size() << " bytes beginning "
            << chosen.left(10).constData();
        EXPECT_EQ(filesInFolder(), QStringList { QStringLiteral("subscriptions.opml") });
    }
}

// The replaced file's permissions stay, but nothing downloaded is ever
// executable; a new file is made like any other file of the user.
TEST_F(Downloads, aReplacingDownloadKeepsThePermissionsOfTheFileItReplaces)
{
    server.route("GET", "/export.opml", TestHttpResponse::text(200, "<opml/>"));
    const QString path = folder + QStringLiteral("/subscriptions.opml");
    // Gives the mode's low twelve bits in octal, such as "640", or "missing" when stat fails.
    const auto permissions = [](const QString &file) {
        struct stat status;
        return ::stat(QFile::encodeName(file).constData(), &status) == 0
            ? QString::number(status.st_mode & 07777, 8)
            : QStringLiteral("missing");
    };
    // A file created with 0666 gets whatever mode the user's umask leaves, which is the mode
    // expected when the download creates the file.
    const QString probe = folder + QStringLiteral("/probe");
    const int made = ::open(QFile::encodeName(probe).constData(), O_WRONLY | O_CREAT, 0666);
    ASSERT_GE(made, 0);
    ::close(made);
    const QString newFile = permissions(probe);
    QFile::remove(probe);

    const struct
    {
        int before; // -1: no file yet
        QString after;
    } cases[]
        = { { 0640, "640" }, { 0600, "600" }, { 0664, "664" }, { 0755, "644" }, { -1, newFile } };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::number(c.before, 8).toStdString());
        QFile::remove(path);
        if (c.before >= 0) {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old export") > 0);
            old.close();
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(c.before)), 0);
        }
        const DownloadItemPtr item = manager.downloadFile(
            path, url("/export.opml"), nullptr, DownloadManager::Existing::ReplaceOnSuccess);
        ASSERT_TRUE(item && settled(item));
        ASSERT_EQ(item->state(), DownloadItem::Done);
        EXPECT_EQ(readFile(path), QByteArray("<opml/>"));
        EXPECT_EQ(permissions(path), c.after);
    }
}

TEST_F(Downloads, onlyWebAddressesAreDownloaded)
{
    // None of these is an http address, and each call returns a null item without adding anything
    // to the list.
    for (const QString &address :
         { QStringLiteral("file:///etc/passwd"), QStringLiteral("ftp://x/y"),
           QStringLiteral("not a url"), QString() })
        EXPECT_FALSE(manager.downloadFile(folder + QStringLiteral("/x"), address))
            << address.toStdString();
    EXPECT_TRUE(manager.downloadsList().isEmpty());
}

TEST_F(Downloads, removingOrCancellingARunningDownloadStopsItAndDeletesItsFile)
{
    // 4000 bytes at 10 per 20 ms take about 8 s, so the transfer is still running when it is
    // stopped.
    TestHttpResponse slow = TestHttpResponse::text(200, content(4000));
    slow.delivery = TestHttpResponse::Delivery::Trickle;
    slow.trickleIntervalMs = 20;
    slow.trickleBytes = 10;
    server.route("GET", "/slow.bin", slow);
    server.route("GET", "/done.bin", TestHttpResponse::text(200, "done"));

    // A finished item gives clearList something to drop and leaves done.bin as the only file
    // expected afterwards.
    const DownloadItemPtr finished
        = manager.downloadFile(folder + QStringLiteral("/done.bin"), url("/done.bin"));
    ASSERT_TRUE(finished && settled(finished));

    for (const bool remove : { true, false }) {
        const DownloadItemPtr item
            = manager.downloadFile(folder + QStringLiteral("/slow.bin"), url("/slow.bin"));
        ASSERT_TRUE(item);
        ASSERT_TRUE(test::spinUntil([&] { return item->size() > 0; }));
        EXPECT_EQ(manager.activeDownloads(), 1);

        // Clearing keeps what is still running.
        manager.clearList();
        EXPECT_EQ(manager.downloadsList(), QList<DownloadItemPtr> { item });

        // Both paths must end Cancelled, lower the active count and take the item off the list.
        if (remove)
            manager.removeItem(item);
        else
            manager.cancelItem(item);
        EXPECT_EQ(item->state(), DownloadItem::Cancelled);
        EXPECT_EQ(manager.activeDownloads(), 0);
        EXPECT_TRUE(manager.downloadsList().isEmpty());
        EXPECT_TRUE(test::spinUntil([&] { return filesInFolder() == QStringList { "done.bin" }; }))
            << filesInFolder().join(QLatin1Char(',')).toStdString();
        // Nothing of the stopped transfer comes back later.
        test::spinFor(300);
        EXPECT_TRUE(manager.downloadsList().isEmpty());
        EXPECT_EQ(manager.activeDownloads(), 0);
    }
    EXPECT_EQ(shell.notices.size(), 1); // the finished one only
}

TEST_F(Downloads, cancellingItemsThatDoNotRunNeverLowersTheCount)
{
    TestHttpResponse slow = TestHttpResponse::text(200, content(4000));
    slow.delivery = TestHttpResponse::Delivery::Trickle;
    slow.trickleIntervalMs = 20;
    slow.trickleBytes = 10;
    server.route("GET", "/slow.bin", slow);
    server.route("GET", "/missing.bin", TestHttpResponse::notFound());

    const DownloadItemPtr running
        = manager.downloadFile(folder + QStringLiteral("/slow.bin"), url("/slow.bin"));
    const DownloadItemPtr failed
        = manager.downloadFile(folder + QStringLiteral("/missing.bin"), url("/missing.bin"));
    ASSERT_TRUE(running && failed && settled(failed));
    // The active count is checked only once the running item has reached Downloading.
    ASSERT_TRUE(test::spinUntil([&] { return running->state() == DownloadItem::Downloading; }));
    EXPECT_EQ(manager.activeDownloads(), 1);

    // Cancelling a Failed item takes it off the list but leaves the count of the one running
    // transfer at 1.
    manager.cancelItem(failed);
    EXPECT_EQ(manager.activeDownloads(), 1);
    EXPECT_FALSE(manager.downloadsList().contains(failed));
    manager.cancelItem(running);
    EXPECT_EQ(manager.activeDownloads(), 0);
}

TEST_F(Downloads, enclosuresByPositionAndPhotoPagesThroughTheLookup)
{
    server.route("GET", "/a.mp3", TestHttpResponse::text(200, "A"));
    server.route("GET", "/b.mp3", TestHttpResponse::text(200, "B"));
    server.route("GET", "/photo.jpg", TestHttpResponse::text(200, "JPEG"));
    auto lookup = std::make_shared<FakePhotoLookup>();
    EnclosureDownloads enclosures(manager);
    enclosures.setPhotoLookup(lookup);

    const ArticlePtr article = Article::createDetached();
    article->setEnclosures(std::make_shared<ArticleEnclosures>(QMap<QString, QString> {
        { QStringLiteral("a.mp3"), url("/a.mp3") },
        { QStringLiteral("b.mp3"), url("/b.mp3") },
        { QStringLiteral("123.flickr.jpg"), QStringLiteral("flickrdownload://123") },
        { QStringLiteral("../../escape.mp3"), url("/a.mp3") },
    }));

    // Out of range: nothing.
    enclosures.loadEnclosure(article, -1);
    // Position 4 equals the number of enclosures, so it is out of range like -1.
    enclosures.loadEnclosure(article, 4);
    EXPECT_TRUE(manager.downloadsList().isEmpty());

    // Positions follow the map's order: "../../escape.mp3", "123...", "a.mp3", "b.mp3".
    enclosures.loadEnclosure(article, 3);
    enclosures.loadEnclosure(article, 0);
    ASSERT_EQ(manager.downloadsList().size(), 2);
    for (const DownloadItemPtr &item : manager.downloadsList())
        ASSERT_TRUE(settled(item));
    EXPECT_EQ(readFile(folder + QStringLiteral("/b.mp3")), QByteArray("B"));
    EXPECT_EQ(readFile(folder + QStringLiteral("/escape.mp3")), QByteArray("A"));

    // A lookup without a usable answer downloads nothing.
    lookup->answer = QStringLiteral("error");
    // First waits until the lookup has been asked, then gives a late download time to appear
    // before checking the list.
    enclosures.loadEnclosure(article, 1);
    ASSERT_TRUE(test::spinUntil([&] {
        std::lock_guard lock(lookup->mutex);
        return lookup->asked.size() == 1;
    }));
    test::spinFor(200);
    EXPECT_EQ(manager.downloadsList().size(), 2);

    lookup->answer = url("/photo.jpg");
    enclosures.loadEnclosure(article, 1);
    ASSERT_TRUE(test::spinUntil([&] { return manager.downloadsList().size() == 3; }));
    ASSERT_TRUE(settled(manager.downloadsList().last()));
    EXPECT_EQ(readFile(folder + QStringLiteral("/123.flickr.jpg")), QByteArray("JPEG"));
    std::lock_guard lock(lookup->mutex);
    // The lookup gets the flickr kind and the enclosure's name as key, not the number in the
    // address.
    EXPECT_EQ(lookup->asked.last(), QStringLiteral("flickr:123.flickr.jpg"));
}
