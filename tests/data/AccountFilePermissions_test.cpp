/*
 * Checks that a fresh account's files and folders end up owner-only, and that files left with
 * wider modes are narrowed. Each test sets the umask to 022 around the store fixture and writes
 * one file of every kind the program keeps. It then walks the application support, cache and
 * config folders and reports any entry whose mode is not 0700 for a folder or 0600 for a file.
 */
#include "data/archives/AccountFolder.h"
#include "data/archives/PersistentReplyArchive.h"
#include "data/images/CacheImgOperation.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "tests/data/StoreTestFixture.h"
#include "tools/TestHttpServer.h"

#include <QDirIterator>
#include <QFile>
#include <sys/stat.h>

using namespace tavik;

namespace {

const QString Mail = QStringLiteral("reader@example.com");

// Under the umask most systems ship, everything the program makes for an
// account (database, archives, property-list stores, cached images, user
// defaults, and the folders holding them) must still be the owner's alone.
class AccountFilePermissions : public test::StoreTest
{
protected:
    void SetUp() override
    {
        // The umask is set before the base fixture runs, so the folders it creates already face
        // it. The previous value comes back in TearDown, after the base has cleaned up.
        m_previousUmask = ::umask(022);
        StoreTest::SetUp();
        setAccount(generateHashForString(Mail), Mail);
    }
    void TearDown() override
    {
        StoreTest::TearDown();
        ::umask(m_previousUmask);
    }

    static unsigned modeOf(const QString &path)
    {
        struct stat info = {};
        // lstat judges a link itself rather than its target. Masking with 07777 keeps the
        // permission and special bits and drops the file type. A failed lstat answers a value
        // above 07777, so it can never match 0700 or 0600.
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777
                                                                        : 01000000;
    }

    // Every folder and file of the program's own folders with a mode other
    // than 0700 (folders) or 0600 (files), as "path mode".
    static QStringList openToOthers()
    {
        QStringList found;
        const auto check = [&found](const QString &path, bool folder) {
            const unsigned mode = modeOf(path);
            // The mode is printed in octal, so a file left at the umask's default reads as "path
            // 644".
            if (mode != (folder ? 0700u : 0600u))
                found << QStringLiteral("%1 %2").arg(path).arg(mode, 0, 8);
        };
        for (const QString &root :
             { Paths::applicationSupport(), Paths::caches(), Paths::config() }) {
            // A root the program never made is skipped rather than reported.
            if (!QFileInfo::exists(root))
                continue;
            check(root, true);
            QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                it.next();
                check(it.filePath(), it.fileInfo().isDir());
            }
        }
        return found;
    }

    void writeEveryKindOfFile()
    {
        ASSERT_TRUE(db().executeUpdate(QStringLiteral("CREATE TABLE probe (x TEXT)")));
        ASSERT_TRUE(db().executeUpdate(QStringLiteral("INSERT INTO probe VALUES (?)"), { Mail }));
        PersistentReplyArchive().storeReply(QStringLiteral("allSubscriptions"),
                                            QStringLiteral("<object/>"));
        ASSERT_TRUE(PropertyList::writeToFile(
            QVariantMap { { QStringLiteral("http://example.com/"), QStringLiteral("icon") } },
            AccountFolder::createdPath() + QStringLiteral("/favicons.db")));

        TestHttpServer server;
        ASSERT_TRUE(server.start());
        server.route("GET", "/img.png", TestHttpResponse::text(200, "png bytes", "image/png"));
        // A real fetch through the local server, so that the images cache folder and one cached
        // file exist to be checked.
        CacheImgOperation(server.url("/img.png").toString()).main();
        ASSERT_TRUE(
            QFile::exists(CacheImgOperation::cachePathForURL(server.url("/img.png").toString())));

        UserDefaults::standardUserDefaults().setObject(QStringLiteral("probe"), 1);
        ASSERT_TRUE(UserDefaults::standardUserDefaults().synchronize());
    }

private:
    mode_t m_previousUmask = 0;
};

TEST_F(AccountFilePermissions, everyFileOfAFreshAccountIsTheOwnersAlone)
{
    writeEveryKindOfFile();
    const QString folder = AccountFolder::path();
    // The files must exist, or the mode check below would pass on their absence.
    for (const char *name : { "Tavik.db", "allSubscriptions.db", "favicons.db" })
        EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + QLatin1String(name))) << name;
    EXPECT_EQ(openToOthers(), QStringList());
}

TEST_F(AccountFilePermissions, filesLeftOpenByAnEarlierVersionAreNarrowed)
{
    const QString folder = AccountFolder::path();
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(CacheImgOperation::imageCacheFolder()));
    // The files are created before the program opens them. Under umask 022 a new file gets 0666 &
    // ~022 = 0644 and mkpath's folders get 0755, which the writes must then narrow.
    for (const QString &path : { folder + QStringLiteral("/Tavik.db"),
                                 folder + QStringLiteral("/allSubscriptions.db") }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_NE(modeOf(folder + QStringLiteral("/Tavik.db")), 0600u); // the umask's 0644

    writeEveryKindOfFile();
    EXPECT_EQ(openToOthers(), QStringList());
}

} // namespace
