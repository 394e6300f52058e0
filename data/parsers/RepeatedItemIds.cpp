/*
 * Keeps only the first entry for each key of an id list or state-change list, in reply order. The
 * list is taken by value, closed up in place in one pass, then cut to the entries kept.
 */
#include "data/parsers/RepeatedItemIds.h"

#include <QSet>

namespace tavik {

namespace {

template<typename Entry, typename KeyOf> QList<Entry> firstPerKey(QList<Entry> entries, KeyOf keyOf)
{
    QSet<QString> seen;
    seen.reserve(entries.size());
    qsizetype kept = 0;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString key = keyOf(entries.at(i));
        if (seen.contains(key))
            continue;
        seen.insert(key);
        // With keys A, B, A, C, the second A is passed over and C moves from index 3 to 2; the
        // list is then cut to 3 entries.
        if (kept != i)
            entries[kept] = std::move(entries[i]);
        ++kept;
    }
    entries.resize(kept);
    return entries;
}

} // namespace

QList<ItemIdRecord> firstRecordPerItem(QList<ItemIdRecord> records)
{
    return firstPerKey(std::move(records), [](const ItemIdRecord &r) { return r.genericID; });
}

QList<StateChange> firstChangePerItemAndAction(QList<StateChange> changes)
{
    // Neither an id nor an action holds a NUL.
    return firstPerKey(std::move(changes),
                       [](const StateChange &c) { return c.genericID + QChar(0) + c.action; });
}

} // namespace tavik
