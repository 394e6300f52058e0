#include "sync/ItemIds.h"
#include "sync/Reconciliation.h"
#include "sync/StreamEscaping.h"
#include "tests/common/CapturingLogger.h"
#include "tests/sync/SyncEngineFixture.h"

namespace tavik::test {
namespace {

// A list that comes back exactly at the size it was asked for may have been
// cut off: what it leaves out is not known to be out.
class ListCapsTest : public SyncEngineTest
{
protected:
    // How many ids the service lists for `query` when nothing cuts it off.
    qsizetype listed(const QString &query)
    {
        qsizetype n = 0;
        onWorker([&] {
            n = m_connector.getJSONIDsForFeed(query, QStringLiteral("0"), QStringLiteral("60000"))
                    .size();
        });
        return n;
    }

    // An article the service has never heard of, unread and starred here.
    static QString insertLocalOnlyArticle()
    {
        const QString postID = ItemIds::postIDFromGenericID(QStringLiteral("81985529216486895"));
        SQLiteWrapper::sharedManager().executeUpdate(
            QStringLiteral("INSERT INTO articles (unread, favored, fresh, feed, postID, published) "
                           "VALUES (1, 1, 0, 'f', ?, ?)"),
            { postID, NowSeconds - 3600 });
        return postID;
    }

    static int flag(const char *column, const QString &postID)
    {
        return count(
            QStringLiteral("SELECT %1 FROM articles WHERE postID = ?").arg(QLatin1String(column)),
            { postID });
    }
};

TEST_F(ListCapsTest, anUnreadListAtItsCapMarksNothingElseRead)
{
    runFullCycle();
    const qsizetype unread = listed(
        QStringLiteral("s=user/-/state/com.google/reading-list&xt=user/-/state/com.google/read&"));
    ASSERT_GT(unread, 1);
    struct Case
    {
        qsizetype cap;
        int unreadAfter;
        int warnings;
    };
    // At the cap the article stays unread; one above, the list is whole.
    for (const Case c : { Case { unread, 1, 1 }, Case { unread + 1, 0, 0 } }) {
        SCOPED_TRACE(c.cap);
        const QString postID = insertLocalOnlyArticle();
        m_engine->reconciliation().setListCap(c.cap);
        m_clock.advance(Reconciliation::ThrottleSeconds);
        LogCapture log;
        onWorker([this] { m_engine->reconciliation().updateUnreadChangesFromGoogle(); });
        EXPECT_EQ(flag("unread", postID), c.unreadAfter);
        EXPECT_EQ(log.texts(LOG_FLAG_WARN).filter(QStringLiteral("unread list")).size(),
                  c.warnings);
        SQLiteWrapper::sharedManager().executeUpdate(
            QStringLiteral("DELETE FROM articles WHERE postID = ?"), { postID });
    }
}

TEST_F(ListCapsTest, aStarredListAtItsCapClearsNoStar)
{
    runFullCycle();
    const qsizetype starred = listed(QStringLiteral("s=user/-/state/com.google/starred&"));
    ASSERT_GT(starred, 0);
    struct Case
    {
        qsizetype cap;
        int favoredAfter;
    };
    for (const Case c : { Case { starred, 1 }, Case { starred + 1, 0 } }) {
        SCOPED_TRACE(c.cap);
        const QString postID = insertLocalOnlyArticle();
        m_engine->stateChanges().setStarListCap(c.cap);
        m_clock.advance(60);
        onWorker([this] {
            m_engine->stateChanges().updateStateChangesFromGoogleSince(QStringLiteral("0"));
        });
        EXPECT_EQ(flag("favored", postID), c.favoredAfter);
        SQLiteWrapper::sharedManager().executeUpdate(
            QStringLiteral("DELETE FROM articles WHERE postID = ?"), { postID });
    }
}

TEST_F(ListCapsTest, aFailedStarredListingClearsNoStar)
{
    runFullCycle();
    const QString postID = insertLocalOnlyArticle();
    struct Case
    {
        const char *name;
        InjectedFailure failure;
    };
    InjectedFailure emptyReply;
    emptyReply.emptyBody = true;
    InjectedFailure dropped;
    dropped.dropConnection = true;
    const Case cases[]
        = { { "server error", { 503 } }, { "empty reply", emptyReply }, { "no reply", dropped } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_service->injectFailure("/reader/api/0/stream/items/ids", c.failure);
        onWorker([this] {
            m_engine->stateChanges().updateStateChangesFromGoogleSince(QStringLiteral("0"));
        });
        m_service->clearFailures();
        EXPECT_EQ(flag("favored", postID), 1);
    }
}

// The tag pass is the only step that drops a tag's rows wholesale; the test
// checks that the cap it sets is the one the service was asked for, so a row
// that goes is gone by the cap rule and by nothing else.
TEST_F(ListCapsTest, aTagListAtItsCapKeepsItsOlderRows)
{
    runFullCycle();
    QString tag;
    m_service->withState([&](ReaderServiceState &state) {
        for (const QString &label : state.account->labels()) {
            if (tag.isEmpty() && !state.account->isFolder(label))
                tag = state.account->labelStream(label);
        }
    });
    ASSERT_FALSE(tag.isEmpty());
    const qsizetype items
        = listed(QStringLiteral("s=%1&").arg(StreamEscaping::escapedStreamId(tag)));
    ASSERT_GT(items, 0);
    m_engine->state().setAllTags({ tag });
    const QString stale = ItemIds::postIDFromGenericID(QStringLiteral("81985529216486895"));
    const QString rowsOfTag = QStringLiteral("SELECT count(1) FROM tagIDs WHERE tagID = ?");
    struct Case
    {
        qsizetype cap;
        int staleRowsAfter;
        int warnings;
    };
    // At the cap the list may have been cut off; one above, it is whole.
    for (const Case c : { Case { items, 1, 1 }, Case { items + 1, 0, 0 } }) {
        SCOPED_TRACE(c.cap);
        SQLiteWrapper::sharedManager().executeUpdate(
            QStringLiteral("INSERT OR REPLACE INTO tagIDs (tagID, postID) VALUES (?,?)"),
            { tag, stale });
        m_engine->folderTags().setListCaps(FolderTagEntries::FolderListCap, c.cap);
        m_service->clearRequests();
        LogCapture log;
        onWorker([this] {
            m_engine->folderTags().loadFolderTagsEntries(m_engine->state().allSubscriptions());
        });
        QList<QByteArray> asked;
        for (const QByteArray &target : requestTargets("/reader/api/0/stream/items/ids")) {
            if (target.contains(QUrl::toPercentEncoding(tag)))
                asked.append(target);
        }
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked.first().contains("&n=" + QByteArray::number(c.cap) + "&"))
            << asked.first().toStdString();
        EXPECT_EQ(count(rowsOfTag + QStringLiteral(" AND postID = ?"), { tag, stale }),
                  c.staleRowsAfter);
        EXPECT_EQ(count(rowsOfTag, { tag }), items + c.staleRowsAfter);
        EXPECT_EQ(log.texts(LOG_FLAG_WARN).filter(QStringLiteral("came back at its cap")).size(),
                  c.warnings);
    }
}

} // namespace
} // namespace tavik::test
