#include "data/records/LocalStateChanges.h"

#include <QHash>
#include <QMutex>

namespace tavik {

namespace {

struct Log
{
    QMutex mutex;
    quint64 counter = 0;
    // column → post id → the change's place in the order
    QHash<QString, QHash<QString, quint64>> items;
    // column → the place of the last change to every article
    QHash<QString, quint64> everything;
};

Log &log()
{
    static Log instance;
    return instance;
}

} // namespace

quint64 LocalStateChanges::mark()
{
    Log &changes = log();
    QMutexLocker locker(&changes.mutex);
    return changes.counter;
}

quint64 LocalStateChanges::record(const QString &column, const QString &postID)
{
    Log &changes = log();
    QMutexLocker locker(&changes.mutex);
    QHash<QString, quint64> &items = changes.items[column];
    if (items.size() >= MaxRemembered) {
        items.clear();
        changes.everything.insert(column, ++changes.counter);
        return changes.counter;
    }
    items.insert(postID, ++changes.counter);
    return changes.counter;
}

void LocalStateChanges::recordEverything(const QString &column)
{
    Log &changes = log();
    QMutexLocker locker(&changes.mutex);
    changes.everything.insert(column, ++changes.counter);
}

LocalStateChanges::Changed LocalStateChanges::changedSince(quint64 mark, const QString &column)
{
    Log &changes = log();
    QMutexLocker locker(&changes.mutex);
    Changed changed;
    changed.everything = changes.everything.value(column) > mark;
    const QHash<QString, quint64> items = changes.items.value(column);
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        if (it.value() > mark)
            changed.postIDs.append(it.key());
    }
    return changed;
}

} // namespace tavik
