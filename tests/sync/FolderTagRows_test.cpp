#include "tests/sync/SyncEngineFixture.h"

namespace tavik::test {
namespace {

const QString News = QStringLiteral("News");

// The tagged-item rows of a label the service files feeds under: the items
// tagged with it directly, never the items of its feeds, however the label
// was taken before.
class FolderTagRowsTest : public SyncEngineTest
{
protected:
    // A small account: each case starts over.
    std::unique_ptr<ReaderAccount> makeAccount() override { return sampleAccountOf(4); }

    static QStringList rowsOf(const QString &tagID)
    {
        QStringList rows;
        for (const EGODatabaseRow &row : SQLiteWrapper::sharedManager().executeQuery(
                 QStringLiteral("SELECT postID FROM tagIDs WHERE tagID = ?"), { tagID }))
            rows.append(row.stringForColumnIndex(0));
        rows.sort();
        return rows;
    }
};

TEST_F(FolderTagRowsTest, aFoldersRowsAreItsTaggedItemsAfterTheNextCycle)
{
    struct Case
    {
        const char *name;
        // The engine still takes the folder for a tag (a start that built
        // the sidebar from a list that did not file feeds under it);
        // otherwise it holds the rows a tag's listing left before the
        // service made the label a folder.
        bool takenForATag;
        // One item of another feed tagged with the folder's label.
        bool oneItemTagged;
    };
    const Case cases[] = {
        { "taken for a tag", true, false },
        { "taken for a tag, one item tagged", true, true },
        { "rows of its feeds' items left", false, false },
        { "rows of its feeds' items left, one item tagged", false, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        nameTags();
        runFullCycle();
        QString folder;
        QStringList feedItems;
        QStringList expected;
        m_service->withState([&](ReaderServiceState &state) {
            ReaderAccount &account = *state.account;
            folder = account.labelStream(News);
            qint64 outside = 0;
            for (const SampleItem &item : account.items()) {
                const SampleFeed *feed = account.feed(item.streamId);
                if (feed && feed->folders.contains(News))
                    feedItems.append(postID(item.id));
                else if (feed && outside == 0)
                    outside = item.id;
            }
            if (c.oneItemTagged && outside != 0) {
                account.addStream(*account.item(outside), QStringLiteral("label/") + News,
                                  NowSeconds * 1000000);
                expected.append(postID(outside));
            }
        });
        ASSERT_EQ(expected.size(), c.oneItemTagged ? 1 : 0);
        ASSERT_FALSE(feedItems.isEmpty());
        ASSERT_TRUE(rowsOf(folder).isEmpty());
        if (c.takenForATag) {
            QSet<QString> tags = m_engine->state().allTags();
            tags.insert(folder);
            m_engine->state().setAllTags(tags);
        } else {
            for (const QString &item : std::as_const(feedItems))
                SQLiteWrapper::sharedManager().executeUpdate(
                    QStringLiteral("INSERT INTO tagIDs (tagID, postID) VALUES (?,?)"),
                    { folder, item });
        }
        m_clock.advance(700);
        runFullCycle();
        EXPECT_EQ(rowsOf(folder), expected);
    }
}

} // namespace
} // namespace tavik::test
