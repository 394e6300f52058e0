/*
 * Reads the service's stream item-id replies, in JSON and in XML, into ItemIdRecord or StateChange
 * lists. JSON goes either through ItemIdJsonReader's direct byte scan or through the general
 * reader's tree of values. XML goes either item by item as it streams or through a whole document
 * walked with objectListItems. Record paths end in firstRecordPerItem and state-change paths in
 * firstChangePerItemAndAction, so repeated items are folded before callers see them.
 * stateChangeFor turns one direct stream id into an action, and StateChangeCollector makes sure
 * the caller's own-user-id function is asked at most once per reply.
 */
#include "data/parsers/ItemIdListParser.h"

#include "data/parsers/ItemIdJsonReader.h"
#include "data/parsers/JsonText.h"
#include "data/parsers/ObjectListReply.h"
#include "data/parsers/RepeatedItemIds.h"
#include "data/reader/ReaderConstants.h"
#include "support/JSON/SBJson.h"

#include <QVariantList>
#include <QVariantMap>
#include <optional>

namespace tavik {

namespace {

// Each field takes the last matching child, so a repeated "id" keeps its last value, and a missing
// piece reads as "".
ItemIdRecord recordFromXml(const XmlElement &item)
{
    return {
        item.lastChildWhere("number", "name", "id").textOrEmpty(),
        item.lastChildWhere("number", "name", "timestampUsec").textOrEmpty(),
        item.lastChildWhere("list", "name", "directStreamIds").lastChild("string").textOrEmpty(),
    };
}

// Anything else (an error page, a reply with leading blanks) is not the id
// list and is not worth a parse.
bool looksLikeIdList(const QByteArray &utf8)
{
    // The test is byte-exact: a space after the brace, leading blanks or a byte-order mark all
    // fail it, and the reply is then not parsed at all.
    return utf8.startsWith("{\"itemRefs");
}

// Only an array is a list: QVariant::toList() makes a list of a string's
// characters, and a string is no list of refs or of streams.
QVariantList jsonArray(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

} // namespace

QList<ItemIdRecord> ItemIdListParser::parseIDsFromJSON(const QByteArray &utf8)
{
    // The wholeness flag is dropped here, so a damaged reply and an empty list look the same to
    // callers.
    return readIDsFromJSON(utf8).records;
}

ItemIdListParser::JsonIdList ItemIdListParser::readIDsFromJSON(const QByteArray &utf8)
{
    if (!looksLikeIdList(utf8))
        return {};
    std::optional<QList<ItemIdRecord>> records = ItemIdJsonReader::readWhole(utf8);
    if (!records)
        return {};
    // A reply read to its end is whole even when it holds no refs, which is what lets callers tell
    // "nothing listed" from "nothing read".
    return { firstRecordPerItem(std::move(*records)), true };
}

QList<ItemIdRecord> ItemIdListParser::parseIDsFromJSONTree(const QByteArray &utf8)
{
    QList<ItemIdRecord> records;
    if (!looksLikeIdList(utf8))
        return records;
    const QVariant reply = JSONValue(utf8);
    // A missing or non-array "itemRefs" gives no refs rather than a list of characters.
    const QVariantList refs = jsonArray(reply.toMap().value(QStringLiteral("itemRefs")));
    records.reserve(refs.size());
    for (const QVariant &refValue : refs) {
        const QVariantMap ref = refValue.toMap();
        const QVariantList streams = jsonArray(ref.value(QStringLiteral("directStreamIds")));
        // The last stream id is kept, as the direct reader keeps it, and "" stands in for anything
        // that is neither string nor integer, so the two readers give equal records.
        records.append({
            jsonText(ref.value(QStringLiteral("id")), QStringLiteral("")),
            jsonText(ref.value(QStringLiteral("timestampUsec")), QStringLiteral("")),
            jsonText(streams.isEmpty() ? QVariant() : streams.last(), QStringLiteral("")),
        });
    }
    return firstRecordPerItem(std::move(records));
}

bool ItemIdListParser::stateChangeFor(const QString &streamId,
                                      const std::function<QString()> &selfUserID,
                                      StateChange &change)
{
    // For example, "user/123/state/com.google/broadcast" splits into five parts with action
    // "broadcast". Splitting an empty id still yields one empty part, so first() and last() always
    // have an element.
    const QStringList parts = streamId.split(QLatin1Char('/'));
    change.action = parts.last();
    // A leading "deleted" segment, as in "deleted/user/123/state/com.google/read", marks a state
    // the item lost.
    change.deleted = parts.first() == QLatin1String("deleted");
    if (change.action != QLatin1String("broadcast"))
        return true;

    // At least four parts are needed before at(1) and at(2) are read; shorter share ids are
    // skipped.
    if (parts.size() < 4)
        return false;
    // Without an own id there is no way to tell whose share it is, so the item is skipped rather
    // than guessed.
    const QString self = selfUserID ? selfUserID() : QString();
    if (self.isEmpty())
        return false;
    // The user id is the second segment, or the third behind "deleted/".
    if (parts.at(1) != self && parts.at(2) != self)
        change.action = QStringLiteral("broadcast-friends");
    return true;
}

namespace {

// The own id is asked once per reply, and only if a share needs it.
class StateChangeCollector
{
public:
    // Only a reference to the caller's function is held, so the collector must not outlive the
    // call that made it; both parse functions keep it on their own stack.
    explicit StateChangeCollector(const std::function<QString()> &selfUserID)
        : m_selfUserID(selfUserID)
    { }

    void add(const XmlElement &item)
    {
        if (!item.hasName("object"))
            return;
        const ItemIdRecord ids = recordFromXml(item);
        if (ids.directStreamId.isEmpty())
            return;
        StateChange change;
        change.genericID = ids.genericID;
        change.timestamp = ids.timestamp;
        // The caching wrapper is passed instead of the caller's function, so a reply with many
        // shares asks for the own id once.
        if (ItemIdListParser::stateChangeFor(ids.directStreamId, m_cachedSelf, change))
            m_changes.append(change);
    }

    // Moves the collected changes out; a second call gives an empty list.
    QList<StateChange> take() { return firstChangePerItemAndAction(std::move(m_changes)); }

private:
    const std::function<QString()> &m_selfUserID;
    std::optional<QString> m_self;
    // An empty optional means "not yet asked"; an empty answer is cached as well, so a failing
    // lookup is not retried within one reply.
    const std::function<QString()> m_cachedSelf = [this]() {
        if (!m_self)
            m_self = m_selfUserID ? m_selfUserID() : QString();
        return *m_self;
    };
    QList<StateChange> m_changes;
};

} // namespace

// The listing is read item by item as it streams: a first sync's thousands
// of changes never stand as one tree.
QList<StateChange> ItemIdListParser::parseStateChanges(const QByteArray &utf8,
                                                       const std::function<QString()> &selfUserID)
{
    StateChangeCollector changes(selfUserID);
    // The callback answers true so that every item is visited.
    const bool wellFormed = XmlDocument::forEachListItem(utf8, [&](const XmlElement &item) {
        changes.add(item);
        return true;
    });
    // A reply that turns out malformed gives nothing, even for items collected before the damage.
    return wellFormed ? changes.take() : QList<StateChange>();
}

QList<StateChange>
ItemIdListParser::parseStateChangesFromTree(const QByteArray &utf8,
                                            const std::function<QString()> &selfUserID)
{
    StateChangeCollector changes(selfUserID);
    const XmlDocument document = XmlDocument::fromBytes(utf8);
    for (const XmlElement &item : objectListItems(document))
        changes.add(item);
    return changes.take();
}

QList<ItemIdRecord> ItemIdListParser::parseIDs(const QByteArray &utf8)
{
    QList<ItemIdRecord> records;
    const XmlDocument document = XmlDocument::fromBytes(utf8);
    for (const XmlElement &item : objectListItems(document))
        records.append(recordFromXml(item));
    return firstRecordPerItem(std::move(records));
}

QStringList ItemIdListParser::parseUnreadIDs(const QByteArray &utf8)
{
    QStringList ids;
    const XmlDocument document = XmlDocument::fromBytes(utf8);
    for (const XmlElement &item : objectListItems(document))
        ids.append(kItemIdPrefix + item.lastChildWhere("number", "name", "id").text());
    // One per item, as parseIDs() gives.
    ids.removeDuplicates();
    return ids;
}

} // namespace tavik
