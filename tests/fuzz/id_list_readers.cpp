// The direct JSON item-id reader against the general reader's tree on any
// bytes: both give the same records, or both give none.

#include "data/parsers/ItemIdListParser.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace tavik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Most mutations would lose the prefix that both readers demand.
    QByteArray input = fuzz::bytes(data, size);
    if (size % 2 == 0)
        input.prepend("{\"itemRefs\":");
    const QList<ItemIdRecord> direct = ItemIdListParser::parseIDsFromJSON(input);
    const QList<ItemIdRecord> tree = ItemIdListParser::parseIDsFromJSONTree(input);
    if (direct != tree)
        fuzz::fail("the direct reader gives the tree's records",
                   QStringLiteral("%1 records against %2").arg(direct.size()).arg(tree.size()));
    return 0;
}
