#pragma once

#include <QDateTime>
#include <QString>

namespace tavik {

class Clock;

// "updatetimes.db": when each stream's list was last renewed, a property-list
// dictionary rewritten whole and atomically. One lock for the whole process,
// so that two writers merge instead of one losing the other's key.
class RenewDates
{
public:
    static QString path();

    // The distant past for a stream never stored, for a value that is not a
    // date, and for a date more than 10,000 s ahead of `clock`.
    static QDateTime getLastRenewDate(const QString &streamId, const Clock &clock);
    // Nothing with a missing argument.
    static void setLastRenewDate(const QDateTime &date, const QString &streamId);

    static constexpr qint64 FutureToleranceSeconds = 10000;
};

} // namespace tavik
