/*
 * Tests CacheMaintenance against a temporary folder, a UserDefaults file of its own and a
 * SyncState whose busy flags the tests raise by hand. Image files get modification times set
 * relative to the fixed m_now, so expiry measured in days is checked to the second. Clearing the
 * local cache and compacting the database are each checked for refusing while a busy flag is up,
 * and for the flags they leave raised or cleared.
 */
#include "app/core/CacheMaintenance.h"
#include "app/core/RegisteredDefaults.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/UserDefaults.h"
#include "sync/SyncState.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tavik {
namespace {

class CacheMaintenanceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The preferences live in the temporary folder with the registered defaults, apart from
        // the standard defaults that other tests share.
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("prefs.json")));
        m_defaults->registerDefaults(RegisteredDefaults::table());
        // Aggregate order is support, imageCache, oldImages; the old images folder lies under
        // support.
        m_folders = { m_dir.filePath(QStringLiteral("support")),
                      m_dir.filePath(QStringLiteral("cache/images")),
                      m_dir.filePath(QStringLiteral("support/images")) };
        m_caches = std::make_unique<CacheMaintenance>(*m_defaults, m_state, m_folders);
    }

    // A file whose modification time lies `age` seconds before `now`.
    void touch(const QString &path, qint64 age)
    {
        // Parent folders are created first, so paths inside folders that do not exist yet still
        // work.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.flush();
        // The flush writes the buffered byte first, so no later write changes the time set here.
        ASSERT_TRUE(file.setFileTime(m_now.addSecs(-age), QFileDevice::FileModificationTime));
    }

    QStringList cached() const
    {
        // Only plain files are listed, sorted by name, so the lists compare in a fixed order.
        return QDir(m_folders.imageCache).entryList(QDir::Files, QDir::Name);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    SyncState m_state;
    CacheMaintenance::Folders m_folders;
    std::unique_ptr<CacheMaintenance> m_caches;
    // A fixed instant handed to cleanImageCache, which makes every age exact.
    const QDateTime m_now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
};

TEST_F(CacheMaintenanceTest, imagesMoveOverAndExpireByModificationTime)
{
    const qint64 week = 7 * 86400;
    touch(m_folders.oldImages + QStringLiteral("/old"), 0);
    touch(m_folders.imageCache + QStringLiteral("/fresh"), week - 10);
    // fresh is 10 seconds inside the 7-day window and stale 10 seconds past it; old, in the old
    // images folder, has age 0.
    touch(m_folders.imageCache + QStringLiteral("/stale"), week + 10);

    // Caching off: nothing moves or goes, whatever is on disk.
    m_defaults->setString(QStringLiteral("deletecachedimagesafter"), QStringLiteral("7"));
    m_caches->cleanImageCache(m_now);
    EXPECT_EQ(cached(), (QStringList { QStringLiteral("fresh"), QStringLiteral("stale") }));
    EXPECT_TRUE(QFileInfo::exists(m_folders.oldImages));

    // Expiry 0: moved, never deleted.
    m_defaults->setString(QStringLiteral("cacheimages"), QStringLiteral("YES"));
    m_defaults->setString(QStringLiteral("deletecachedimagesafter"), QStringLiteral("0"));
    m_caches->cleanImageCache(m_now);
    EXPECT_EQ(
        cached(),
        (QStringList { QStringLiteral("fresh"), QStringLiteral("old"), QStringLiteral("stale") }));
    // After the move, the old images folder itself is removed.
    EXPECT_FALSE(QFileInfo::exists(m_folders.oldImages));

    m_defaults->setString(QStringLiteral("deletecachedimagesafter"), QStringLiteral("7"));
    // At 7 days stale, 604810 s old, is deleted; fresh at 604790 s and the moved old file at 0 s
    // stay.
    m_caches->cleanImageCache(m_now);
    EXPECT_EQ(cached(), (QStringList { QStringLiteral("fresh"), QStringLiteral("old") }));
    // No caching state is left behind afterwards.
    EXPECT_TRUE(m_state.cachingState().isEmpty());
}

TEST_F(CacheMaintenanceTest, clearingIsRefusedWhileBusyAndSparesTheSharedFolder)
{
    const QString hash = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    m_defaults->setString(QStringLiteral("googleIDHash"), hash);
    const QString account = m_folders.support + QLatin1Char('/') + hash;
    // An account database under support/<hash>, a favicons.db directly in support, and an
    // unrelated file that must survive.
    touch(account + QStringLiteral("/Tavik.db"), 0);
    touch(m_folders.support + QStringLiteral("/favicons.db"), 0);
    touch(m_folders.support + QStringLiteral("/other"), 0);

    m_state.isCachingAllInBackground = true;
    // Refused while the background caching flag is up: the call returns false, nothing is deleted
    // and neither flag changes.
    EXPECT_FALSE(m_caches->clearLocalCache(false, {}));
    EXPECT_TRUE(QFileInfo::exists(account + QStringLiteral("/Tavik.db")));
    EXPECT_TRUE(m_state.isCachingAllInBackground.load());
    EXPECT_FALSE(m_state.isUpdatingUnreadCount.load());
    m_state.isCachingAllInBackground = false;

    EXPECT_TRUE(m_caches->clearLocalCache(false, {}));
    EXPECT_FALSE(QFileInfo::exists(account + QStringLiteral("/Tavik.db")));
    // The account's database is gone but its folder stays, favicons.db is gone, other stays, and
    // both busy flags end cleared.
    EXPECT_TRUE(QFileInfo(account).isDir());
    EXPECT_FALSE(QFileInfo::exists(m_folders.support + QStringLiteral("/favicons.db")));
    EXPECT_TRUE(QFileInfo::exists(m_folders.support + QStringLiteral("/other")));
    EXPECT_FALSE(m_state.isCachingAllInBackground.load() || m_state.isUpdatingUnreadCount.load());

    // A hash that is no folder name of ours removes nothing.
    for (const char *bad : { "..", "", "../../x" }) {
        // googleID is emptied as well. The call still succeeds, and other, recreated each round,
        // survives every bad hash.
        m_defaults->setString(QStringLiteral("googleIDHash"), QString::fromLatin1(bad));
        m_defaults->setString(QStringLiteral("googleID"), QString());
        touch(m_folders.support + QStringLiteral("/other"), 0);
        EXPECT_TRUE(m_caches->clearLocalCache(false, {}));
        EXPECT_TRUE(QFileInfo::exists(m_folders.support + QStringLiteral("/other"))) << bad;
    }
}

TEST_F(CacheMaintenanceTest, compactingHoldsTheBusyFlagsUntilDone)
{
    // The shared database manager is reset before and after, so this test neither inherits an open
    // store nor leaves one behind.
    SQLiteWrapper::resetSharedManagerForTests();
    m_state.isUpdatingUnreadCount = true;
    // Refused while the unread count is being updated.
    EXPECT_FALSE(m_caches->optimizeDatabase({}));
    m_state.isUpdatingUnreadCount = false;

    bool finished = false;
    ASSERT_TRUE(m_caches->optimizeDatabase([&] {
        finished = true;
        // Inside the callback, the unread flag already reads false.
        EXPECT_FALSE(m_state.isUpdatingUnreadCount.load());
    }));
    // The background caching flag is held up while compacting runs; once the callback has been
    // seen it reads false.
    EXPECT_TRUE(m_state.isCachingAllInBackground.load());
    // A second command while the first runs is ignored.
    EXPECT_FALSE(m_caches->optimizeDatabase({}));
    ASSERT_TRUE(test::spinUntil([&] { return finished; }, 30000));
    EXPECT_FALSE(m_state.isCachingAllInBackground.load());
    SQLiteWrapper::resetSharedManagerForTests();
}

} // namespace
} // namespace tavik
