#include "sync/InfoStamps.h"

#include "data/store/SQLiteWrapper.h"
#include "sync/SyncContext.h"

namespace tavik {

QString InfoStamps::read(const QString &type)
{
    const EGODatabaseResult result = SQLiteWrapper::sharedManager().executeQuery(
        QStringLiteral("SELECT info FROM info WHERE type = ?"), { type });
    if (result.count() == 0)
        return QString();
    return result.rowAtIndex(result.count() - 1).stringForColumn(QStringLiteral("info"));
}

QString InfoStamps::readOrZero(const QString &type)
{
    const QString stamp = read(type);
    return stamp.isEmpty() ? QStringLiteral("0") : stamp;
}

void InfoStamps::write(const QString &type, qint64 unixSeconds)
{
    // A pass that was stopped may have read only part of what a stamp
    // covers; without it the next pass asks again from the last one.
    if (SyncContext::stopRequested())
        return;
    SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral("INSERT OR REPLACE INTO info (info,type) VALUES (?,?)"),
        { QString::number(unixSeconds), type });
}

} // namespace tavik
