/*
 * Keeps every item-state write as a row of memdb.writesOnTheirWay so that the engine's SQL over
 * articles can see it. A Write inserts its row when built and, once finished, deletes it, or
 * stamps it with its LocalStateChanges place when it was delivered while a ListRequest is open.
 * ListRequests register their marks in one shared set under one mutex. Closing one drops the
 * delivered rows and mark-alls that no remaining list can undo. The string helpers build
 * statements that skip or restore the flags these rows protect.
 */
#include "data/archives/WritesOnTheirWay.h"

#include "data/records/LocalStateChanges.h"
#include "data/store/SQLiteWrapper.h"

#include <QMutex>
#include <atomic>
#include <set>
#include <utility>

namespace tavik {

namespace {

// Ids only rise, across threads, so max(id) in keepFlags picks the newest write for an item.
std::atomic<qint64> lastWriteId { 0 };

// The marks of the lists asked for and not yet applied. Marks are taken and
// deliveries placed under one lock, so a delivery placed after a list's mark
// is seen as such by the list's statements.
struct OpenLists
{
    QMutex mutex;
    // A multiset, because two lists may take the same mark; the destructor's erase(find()) removes
    // one copy only.
    std::multiset<quint64> marks;
    // Mark-alls made while a list was open, with their places.
    QList<std::pair<quint64, MarkedAllRead>> markedAllRead;
};

OpenLists &openLists()
{
    static OpenLists instance;
    return instance;
}

SQLiteWrapper &db()
{
    return SQLiteWrapper::sharedManager();
}

} // namespace

WritesOnTheirWay::Write::Write(const QString &postID, const char *column, bool value)
    : m_id(++lastWriteId)
    , m_postID(postID)
    , m_column(QLatin1String(column))
{
    db().executeUpdate(QStringLiteral("INSERT INTO memdb.writesOnTheirWay (id, itemID, flag, "
                                      "value) VALUES (?,?,?,?)"),
                       { m_id, m_postID, m_column, int(value) });
}

WritesOnTheirWay::Write::~Write()
{
    finish(false);
}

void WritesOnTheirWay::Write::finish(bool delivered)
{
    if (m_finished)
        return;
    m_finished = true;
    // Stays false for an undelivered write and when no list is open: the row is then deleted
    // outright.
    bool kept = false;
    quint64 place = 0;
    if (delivered) {
        OpenLists &lists = openLists();
        QMutexLocker locker(&lists.mutex);
        // The place is recorded under the marks' lock, so every open list's mark was taken before
        // it, and such a list may still bring back the item's old state.
        place = LocalStateChanges::record(m_column, m_postID);
        kept = !lists.marks.empty();
    }
    // Until its place is set the row still counts as on its way, so the
    // flag stays protected in between.
    if (kept)
        db().executeUpdate(
            QStringLiteral("UPDATE memdb.writesOnTheirWay SET deliveredAt = ? WHERE id = ?"),
            { qint64(place), m_id });
    else
        db().executeUpdate(QStringLiteral("DELETE FROM memdb.writesOnTheirWay WHERE id = ?"),
                           { m_id });
}

WritesOnTheirWay::ListRequest::ListRequest()
    : m_mark([] {
        OpenLists &lists = openLists();
        QMutexLocker locker(&lists.mutex);
        // Taken under the same lock as deliveries are placed, so each later delivery gets a place
        // above this mark.
        const quint64 mark = LocalStateChanges::mark();
        lists.marks.insert(mark);
        return mark;
    }())
{ }

WritesOnTheirWay::ListRequest::~ListRequest()
{
    quint64 floor = 0;
    {
        OpenLists &lists = openLists();
        QMutexLocker locker(&lists.mutex);
        // The mark is present, having been inserted by this object's constructor.
        lists.marks.erase(lists.marks.find(m_mark));
        // A delivery placed from now on is later than any list opened later.
        floor = lists.marks.empty() ? LocalStateChanges::mark() : *lists.marks.begin();
        lists.markedAllRead.removeIf(
            [floor](const std::pair<quint64, MarkedAllRead> &kept) { return kept.first <= floor; });
    }
    // Runs outside the lock; rows still on their way have a NULL deliveredAt, which never
    // satisfies <=, so they stay.
    db().executeUpdate(QStringLiteral("DELETE FROM memdb.writesOnTheirWay WHERE deliveredAt <= ?"),
                       { qint64(floor) });
}

void WritesOnTheirWay::markedAllRead(const MarkedAllRead &markAll)
{
    OpenLists &lists = openLists();
    QMutexLocker locker(&lists.mutex);
    // Placed under the lock for the same reason as a Write's delivery.
    const quint64 place = LocalStateChanges::recordEverything(QStringLiteral("unread"));
    // A list asked for from now on shows it.
    if (!lists.marks.empty())
        lists.markedAllRead.append({ place, markAll });
}

QList<MarkedAllRead> WritesOnTheirWay::markedAllReadSince(quint64 listRequested)
{
    OpenLists &lists = openLists();
    QMutexLocker locker(&lists.mutex);
    QList<MarkedAllRead> since;
    for (const auto &[place, markAll] : std::as_const(lists.markedAllRead)) {
        // Strictly after the mark: a mark-all placed at or below it is already in the list's
        // replies.
        if (place > listRequested)
            since.append(markAll);
    }
    return since;
}

QString WritesOnTheirWay::itemsOnTheirWay(const char *column)
{
    return QStringLiteral("SELECT itemID FROM memdb.writesOnTheirWay WHERE deliveredAt IS NULL "
                          "AND flag = '%1'")
        .arg(QLatin1String(column));
}

QString WritesOnTheirWay::itemsOnTheirWayOrDeliveredSince(const char *column)
{
    return QStringLiteral("SELECT itemID FROM memdb.writesOnTheirWay WHERE (deliveredAt IS NULL "
                          "OR deliveredAt > ?) AND flag = '%1'")
        .arg(QLatin1String(column));
}

void WritesOnTheirWay::keepFlags(const char *column, std::optional<quint64> listRequested)
{
    // %1 serves both as the column name and as the flag value matched.
    const QString kept = listRequested ? QStringLiteral("(deliveredAt IS NULL OR deliveredAt > ?)")
                                       : QStringLiteral("deliveredAt IS NULL");
    QVariantList parameters;
    if (listRequested)
        parameters.append(qint64(*listRequested));
    // Example: item A has unread writes id 3 (value 1) and id 7 (value 0); SQLite's max(id) takes
    // value from row 7, so unread becomes 0. IS NOT also treats NULL as different and leaves rows
    // that already agree untouched.
    db().executeUpdate(
        QStringLiteral("UPDATE articles SET %1 = onItsWay.value FROM (SELECT itemID, value, "
                       "max(id) FROM memdb.writesOnTheirWay WHERE %2 AND flag = '%1' GROUP BY "
                       "itemID) AS onItsWay WHERE articles.postID = onItsWay.itemID AND "
                       "articles.%1 IS NOT onItsWay.value")
            .arg(QLatin1String(column), kept),
        parameters);
}

qint64 WritesOnTheirWay::count()
{
    const EGODatabaseResult result
        = db().executeQuery(QStringLiteral("SELECT count(1) AS count FROM memdb.writesOnTheirWay"));
    // An empty result counts as zero rows.
    return result.count() == 0 ? 0 : result.rowAtIndex(0).longForColumn(QStringLiteral("count"));
}

} // namespace tavik
