#include "sync/PendingWrites.h"

#include "data/store/SQLiteWrapper.h"

namespace tavik {

QString PendingWrites::notPending(const char *column)
{
    // The column name comes from the fixed list, never from outside.
    return QStringLiteral("postID NOT IN (SELECT itemID FROM gReaderActionCache WHERE done = 0 "
                          "AND retry < 11 AND flag = '%1')")
        .arg(QLatin1String(column));
}

void PendingWrites::keepPendingFlags()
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
    }
}

} // namespace tavik
