/*
 * Checks how a DownloadItem shows its size, that setting an expected size resets the received
 * count, and how DownloadManager rebuilds its list from the array saved in UserDefaults. The size
 * rows show that the unit comes from the expected size, or from the received size when there is
 * none, and that the text is empty except while downloading or when done. The restore case mixes
 * one real archived item with malformed entries.
 */
#include "platform/UserDefaults.h"
#include "reading/DownloadItem.h"
#include "reading/DownloadManager.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

using namespace tavik;

// Per the rows, the unit moves up only above 1024 of the smaller one: expected exactly 1 MB reads
// in KB ("512.0 of 1024.0 KB"), while MB + 1 reads "0.0 of 1.0 MB". 1024 bytes stays in bytes.
TEST(DownloadItem, sizeTexts)
{
    const qint64 MB = 1048576;
    const struct
    {
        int state;
        qint64 expected;
        qint64 received;
        QString text;
    } cases[] = {
        { DownloadItem::Downloading, 3 * MB, MB / 2, QStringLiteral("0.5 of 3.0 MB") },
        { DownloadItem::Downloading, MB, 512 * 1024, QStringLiteral("512.0 of 1024.0 KB") },
        { DownloadItem::Downloading, MB + 1, 0, QStringLiteral("0.0 of 1.0 MB") },
        { DownloadItem::Downloading, 1025, 1024, QStringLiteral("1.0 of 1.0 KB") },
        { DownloadItem::Downloading, 1024, 10, QStringLiteral("10.0 of 1024.0 bytes") },
        // No announced length: the received size alone.
        { DownloadItem::Downloading, -1, 2048, QStringLiteral("2.0 KB") },
        { DownloadItem::Done, 0, MB, QStringLiteral("1024.0 KB") },
        { DownloadItem::Done, 0, MB + 1, QStringLiteral("1.0 MB") },
        { DownloadItem::Done, 0, 1024, QStringLiteral("1024.0 bytes") },
        { DownloadItem::Created, 100, 50, QString() },
        { DownloadItem::Failed, 100, 50, QString() },
        { DownloadItem::Cancelled, 100, 50, QString() },
    };
    for (const auto &c : cases) {
        DownloadItem item;
        // The expected size must be set before the received size, because setting it resets the
        // count to 0 (see the next case).
        item.setExpectedSize(c.expected);
        item.setSize(c.received);
        item.setState(c.state);
        EXPECT_EQ(item.sizeText(), c.text) << c.state << " " << c.expected << " " << c.received;
    }
}

TEST(DownloadItem, settingTheExpectedSizeRestartsTheCount)
{
    DownloadItem item;
    item.setSize(500);
    item.setExpectedSize(1000);
    EXPECT_EQ(item.size(), 0);
}

// Only the archived item and the {path, 1 << 40} pair are accepted. A bare string, a list with a
// number where the path goes, and a size given as a string are all skipped.
TEST(DownloadManager, savedListComesBackDoneAndSkipsUnreadableEntries)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    DownloadItem running;
    running.setFilename(QStringLiteral("/tmp/half.mp3"));
    running.setState(DownloadItem::Downloading);
    running.setExpectedSize(1 << 20);
    running.setSize(4096);
    const QVariantList saved {
        running.archived(),
        QVariant(QStringLiteral("junk")),
        QVariant(QVariantList { 5, 6 }),
        QVariant(QVariantList { QStringLiteral("/tmp/x"), QStringLiteral("7") }),
        QVariant(QVariantList { QStringLiteral("/tmp/ok"), qint64(1) << 40 }),
    };
    // The list is written under the manager's key before the manager is built, so
    // unarchiveDownloadsList reads exactly these entries.
    defaults.setArray(DownloadManager::DownloadsListKey, saved);

    DownloadManager restored(defaults);
    restored.unarchiveDownloadsList();
    ASSERT_EQ(restored.downloadsList().size(), 2);
    const DownloadItemPtr first = restored.downloadsList().first();
    EXPECT_EQ(first->filename(), QStringLiteral("/tmp/half.mp3"));
    EXPECT_EQ(first->size(), 4096);
    // An item saved while running comes back Done with no transfer attached, so it adds nothing to
    // the active count.
    EXPECT_EQ(first->state(), DownloadItem::Done);
    EXPECT_FALSE(first->download());
    // 1 << 40 does not fit in 32 bits, so this checks that the saved size is read as a 64-bit
    // value.
    EXPECT_EQ(restored.downloadsList().last()->size(), qint64(1) << 40);
    EXPECT_EQ(restored.activeDownloads(), 0);
}
