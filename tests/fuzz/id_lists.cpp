// The item-id list parsers (JSON and XML) and the state-change parser on any
// bytes. Nothing leaves them; the XML id list gives as many records as full
// item ids; a state change carries one of the actions a stream id can end in;
// the state changes read as the reply streams are those of its whole tree.

#include "data/parsers/ItemIdListParser.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace tavik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    fuzz::noThrow("the JSON id list throws nothing",
                  [&] { ItemIdListParser::parseIDsFromJSON(input); });
    fuzz::noThrow("the XML id lists throw nothing", [&] {
        const QList<ItemIdRecord> records = ItemIdListParser::parseIDs(input);
        const QStringList ids = ItemIdListParser::parseUnreadIDs(input);
        if (records.size() != ids.size())
            fuzz::fail("both XML id lists see the same items");
    });
    // Half the inputs know no own user id, which changes what a share gives.
    const QString self = size % 2 ? QStringLiteral("01234567890123456789") : QString();
    fuzz::noThrow("the state changes throw nothing", [&] {
        for (const StateChange &change :
             ItemIdListParser::parseStateChanges(input, [&] { return self; })) {
            if (change.action.contains(QLatin1Char('/')))
                fuzz::fail("an action is one segment of a stream id", change.action);
        }
    });
    fuzz::noThrow("both state-change readers agree", [&] {
        const auto own = [&] { return self; };
        const QList<StateChange> streamed = ItemIdListParser::parseStateChanges(input, own);
        const QList<StateChange> tree = ItemIdListParser::parseStateChangesFromTree(input, own);
        if (streamed != tree)
            fuzz::fail(
                "the streaming read gives the tree's state changes",
                QStringLiteral("%1 changes against %2").arg(streamed.size()).arg(tree.size()));
    });
    return 0;
}
