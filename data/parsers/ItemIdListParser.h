#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace tavik {

// One entry of a stream item-id reply. Every text is "" when the reply lacks it.
struct ItemIdRecord
{
    QString genericID; // signed 64-bit decimal, as the service writes it
    QString timestamp; // "timestampUsec": microseconds since 1970, decimal
    QString directStreamId; // the last of the item's direct stream ids

    bool operator==(const ItemIdRecord &) const = default;
};

// A state an item gained (or, with `deleted`, lost) elsewhere.
struct StateChange
{
    QString genericID;
    QString timestamp;
    QString action; // "read", "starred", "broadcast", "broadcast-friends", ...
    bool deleted = false;

    bool operator==(const StateChange &) const = default;
};

// Reads the stream item-id replies, JSON and XML. Never throws; garbage gives
// an empty list.
class ItemIdListParser
{
public:
    // The JSON reply; only a text that begins exactly {"itemRefs is read.
    static QList<ItemIdRecord> parseIDsFromJSON(const QByteArray &utf8);
    // The same, telling also whether the reply was an id list read to its
    // end, an empty one too: a reply cut short, or a page of another kind
    // (an error's, a proxy's), lists nothing and is not whole.
    struct JsonIdList
    {
        QList<ItemIdRecord> records;
        bool whole = false;
    };
    static JsonIdList readIDsFromJSON(const QByteArray &utf8);
    // The same through the general JSON reader's tree of values: slower, and
    // kept as the reference the direct reader is checked against.
    static QList<ItemIdRecord> parseIDsFromJSONTree(const QByteArray &utf8);

    // The XML reply with all direct stream ids, as state changes. `selfUserID`
    // tells the user's own shares from those of people they follow; it is
    // asked only when a share turns up.
    static QList<StateChange> parseStateChanges(const QByteArray &utf8,
                                                const std::function<QString()> &selfUserID);
    // The same from the whole document's tree: kept as the reference the
    // streaming read is checked against.
    static QList<StateChange> parseStateChangesFromTree(const QByteArray &utf8,
                                                        const std::function<QString()> &selfUserID);

    // The XML reply as item-id records.
    static QList<ItemIdRecord> parseIDs(const QByteArray &utf8);
    // The XML reply as full item ids: the item-id prefix and the item's "id".
    static QStringList parseUnreadIDs(const QByteArray &utf8);

    // One state change for a direct stream id; false when the item is to be
    // skipped (a share whose owner cannot be told).
    static bool stateChangeFor(const QString &streamId, const std::function<QString()> &selfUserID,
                               StateChange &change);
};

} // namespace tavik
