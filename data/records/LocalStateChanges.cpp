/*
 * Keeps one process-wide, ordered log of the user's flag changes and service writes under a single
 * mutex. Every change, and every start or end of a WriteUnderWay, takes the next value of one
 * shared counter. A pass compares its mark() with the places stored per column, per post id or for
 * subscriptions to tell whether anything happened after it.
 */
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
    // The place of the last subscription write's start or end.
    quint64 subscriptions = 0;
    int writesUnderWay = 0;
    int subscriptionWritesUnderWay = 0;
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
    // A column already holding MaxRemembered items is emptied and counted as changed everywhere;
    // this call's post id is not stored, because everything already covers it.
    if (items.size() >= MaxRemembered) {
        items.clear();
        changes.everything.insert(column, ++changes.counter);
        return changes.counter;
    }
    // A repeat for the same post id overwrites its place with the newer one.
    items.insert(postID, ++changes.counter);
    return changes.counter;
}

quint64 LocalStateChanges::recordEverything(const QString &column)
{
    Log &changes = log();
    QMutexLocker locker(&changes.mutex);
    changes.everything.insert(column, ++changes.counter);
    return changes.counter;
}

LocalStateChanges::WriteUnderWay::WriteUnderWay(bool subscriptions)
    : m_subscriptions(subscriptions)
{
    Log &changes = log();
    QMutexLocker locker(&changes.mutex);
    // The counter goes up at the start and again at the end, so a mark taken before or during the
    // write sees a change once either step happens.
    ++changes.counter;
    ++changes.writesUnderWay;
    if (m_subscriptions) {
        changes.subscriptions = changes.counter;
        ++changes.subscriptionWritesUnderWay;
    }
}

LocalStateChanges::WriteUnderWay::~WriteUnderWay()
{
    Log &changes = log();
    QMutexLocker locker(&changes.mutex);
    ++changes.counter;
    --changes.writesUnderWay;
    if (m_subscriptions) {
        changes.subscriptions = changes.counter;
        --changes.subscriptionWritesUnderWay;
    }
}

bool LocalStateChanges::anyChangeSince(quint64 mark)
{
    Log &changes = log();
    QMutexLocker locker(&changes.mutex);
    return changes.counter > mark || changes.writesUnderWay > 0;
}

bool LocalStateChanges::subscriptionsChangedSince(quint64 mark)
{
    Log &changes = log();
    QMutexLocker locker(&changes.mutex);
    return changes.subscriptions > mark || changes.subscriptionWritesUnderWay > 0;
}

LocalStateChanges::Changed LocalStateChanges::changedSince(quint64 mark, const QString &column)
{
    Log &changes = log();
    QMutexLocker locker(&changes.mutex);
    Changed changed;
    // A column never marked as a whole gives 0, which is above no mark.
    changed.everything = changes.everything.value(column) > mark;
    const QHash<QString, quint64> items = changes.items.value(column);
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        if (it.value() > mark)
            changed.postIDs.append(it.key());
    }
    return changed;
}

} // namespace tavik
