#include "sync/PendingWrites.h"

#include "data/archives/WritesOnTheirWay.h"
#include "data/records/LocalStateChanges.h"
#include "data/records/MarkedAllRead.h"
#include "data/store/SQLiteWrapper.h"
#include "sync/ItemIds.h"
#include "sync/JsonList.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <utility>

namespace tavik {

namespace {

// One set of items for each statement: the queue's rows and the writes on
// their way are read in the statement's own snapshot, so a write passing
// from one to the other is in either.
QString queuedItems(const char *column)
{
    // The column name comes from the fixed list, never from outside.
    return QStringLiteral("SELECT itemID FROM gReaderActionCache WHERE done = 0 AND retry < 11 "
                          "AND flag = '%1'")
        .arg(QLatin1String(column));
}

// An item the store has no row of has no flag of the user's to keep: it
// comes with the read state the service had when it was asked for, from
// before any mark-all made since. Those a mark-all covers are stored read, as
// the service has them now and as the mark-all left the stored rows; the
// crawl time that decides is the one their ids were listed with, which is
// the time the service compares.
void readByMarkAllsSince(const QList<ArticlePtr> &unstored, quint64 listRequested)
{
    const QList<MarkedAllRead> markAlls = WritesOnTheirWay::markedAllReadSince(listRequested);
    if (markAlls.isEmpty())
        return;
    QHash<QString, ArticlePtr> byAtomicID;
    JsonList atomicIDs;
    for (const ArticlePtr &article : unstored) {
        if (!article->unread())
            continue;
        const QString atomicID = ItemIds::atomicIDFromPostID(article->postID());
        byAtomicID.insert(atomicID, article);
        atomicIDs.add(atomicID);
    }
    if (byAtomicID.isEmpty())
        return;
    for (const EGODatabaseRow &row : SQLiteWrapper::sharedManager().executeQuery(
             QStringLiteral("SELECT atomicID, timestamp FROM articleIDs WHERE atomicID IN (SELECT "
                            "value FROM json_each(?))"),
             { atomicIDs.parameter() })) {
        Article *article = byAtomicID.value(row.stringForColumn(QStringLiteral("atomicID"))).get();
        if (!article)
            continue;
        const qint64 crawlUsec = row.longForColumn(QStringLiteral("timestamp"));
        if (std::any_of(markAlls.cbegin(), markAlls.cend(), [&](const MarkedAllRead &markAll) {
                return markAll.covers(*article, crawlUsec);
            })) {
            article->setUnread(false);
            article->setFresh(false);
        }
    }
}

} // namespace

QString PendingWrites::notPending(const char *column)
{
    return QStringLiteral("postID NOT IN (") + queuedItems(column) + QStringLiteral(" UNION ALL ")
        + WritesOnTheirWay::itemsOnTheirWay(column) + QLatin1Char(')');
}

QString PendingWrites::notPendingSinceMark(const char *column)
{
    return QStringLiteral("postID NOT IN (") + queuedItems(column) + QStringLiteral(" UNION ALL ")
        + WritesOnTheirWay::itemsOnTheirWayOrDeliveredSince(column) + QLatin1Char(')');
}

bool PendingWrites::anyPendingSinceMark(const char *column, quint64 mark)
{
    return SQLiteWrapper::sharedManager()
               .executeQuery(QStringLiteral("SELECT 1 FROM (") + queuedItems(column)
                                 + QStringLiteral(" UNION ALL ")
                                 + WritesOnTheirWay::itemsOnTheirWayOrDeliveredSince(column)
                                 + QStringLiteral(") LIMIT 1"),
                             { qint64(mark) })
               .count()
        > 0;
}

PendingWrites::LeftAlone PendingWrites::leftAloneSince(const char *column, quint64 listRequested)
{
    const LocalStateChanges::Changed local
        = LocalStateChanges::changedSince(listRequested, QLatin1String(column));
    LeftAlone leftAlone;
    leftAlone.everything = local.everything;
    leftAlone.condition = leftAloneCondition(column);
    leftAlone.parameters = { qint64(listRequested), JsonList::ofStrings(local.postIDs) };
    return leftAlone;
}

QString PendingWrites::leftAloneCondition(const char *column)
{
    return notPendingSinceMark(column)
        + QStringLiteral(" AND postID NOT IN (SELECT value FROM json_each(?))");
}

void PendingWrites::keepLocalFlags(const QList<ArticlePtr> &articles, quint64 listRequested)
{
    struct Column
    {
        const char *name;
        void (Article::*set)(bool);
        bool everything = false;
        QSet<QString> postIDs;
    };
    QList<Column> changed;
    bool everything = false;
    QSet<QString> named;
    for (const auto &[name, set] :
         { std::pair { "unread", &Article::setUnread },
           std::pair { "favored", &Article::setFavored },
           std::pair { "shared", &Article::setShared }, std::pair { "like", &Article::setLike } }) {
        const LocalStateChanges::Changed local
            = LocalStateChanges::changedSince(listRequested, QLatin1String(name));
        if (!local.everything && local.postIDs.isEmpty())
            continue;
        Column column { name, set, local.everything,
                        QSet<QString>(local.postIDs.cbegin(), local.postIDs.cend()) };
        everything = everything || column.everything;
        named.unite(column.postIDs);
        changed.append(std::move(column));
    }
    if (changed.isEmpty())
        return;
    QHash<QString, ArticlePtr> byPostID;
    JsonList asked;
    for (const ArticlePtr &article : articles) {
        if (everything || named.contains(article->postID())) {
            byPostID.insert(article->postID(), article);
            asked.add(article->postID());
        }
    }
    if (byPostID.isEmpty())
        return;
    for (const EGODatabaseRow &row : SQLiteWrapper::sharedManager().executeQuery(
             QStringLiteral("SELECT postID, unread, favored, shared, like FROM articles WHERE "
                            "postID IN (SELECT value FROM json_each(?))"),
             { asked.parameter() })) {
        const QString postID = row.stringForColumn(QStringLiteral("postID"));
        const ArticlePtr article = byPostID.take(postID);
        if (!article)
            continue;
        for (const Column &column : std::as_const(changed)) {
            if (column.everything || column.postIDs.contains(postID))
                (article.get()->*column.set)(row.boolForColumn(QLatin1String(column.name)));
        }
    }
    readByMarkAllsSince(byPostID.values(), listRequested);
}

bool PendingWrites::undoGivenUpWrite(const QString &postID, const QString &flag, int value)
{
    const auto column
        = std::find_if(std::begin(Columns), std::end(Columns),
                       [&flag](const char *name) { return flag == QLatin1String(name); });
    if (column == std::end(Columns) || postID.isEmpty())
        return false;
    // The column name comes from the fixed list, never from the queue's row.
    return SQLiteWrapper::sharedManager()
               .executeQuery(
                   QStringLiteral("UPDATE articles SET %1 = ? WHERE postID = ? AND %1 = ? "
                                  "AND ")
                           .arg(QLatin1String(*column))
                       + notPending(*column) + QStringLiteral(" RETURNING postID"),
                   { value == 0 ? 1 : 0, postID, value })
               .count()
        > 0;
}

void PendingWrites::keepPendingFlags(std::optional<quint64> listRequested)
{
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    for (const char *column : Columns) {
        // Of several pending writes for one item the newest row decides
        // (max() picks the row whose `value` comes with it).
        db.executeUpdate(
            QStringLiteral("UPDATE articles SET %1 = pending.value FROM (SELECT itemID, value, "
                           "max(rowid) FROM gReaderActionCache WHERE done = 0 AND retry < 11 AND "
                           "flag = '%1' GROUP BY itemID) AS pending WHERE articles.postID = "
                           "pending.itemID AND articles.%1 IS NOT pending.value")
                .arg(QLatin1String(column)));
        // A write on its way is newer than any queued one: the queue takes
        // each write only once it has failed, in the user's order.
        WritesOnTheirWay::keepFlags(column, listRequested);
    }
}

} // namespace tavik
