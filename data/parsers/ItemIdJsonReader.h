#pragma once

#include "data/parsers/ItemIdListParser.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace tavik {

// The JSON item-id reply read from its bytes straight into records, without
// a tree of values: a first sync reads thousands of ids, and the general
// reader's maps cost more than the ids themselves. It accepts exactly what
// the general reader accepts (the same grammar, depth limit and string
// rules) and keeps what the record mapping keeps: of "itemRefs" the last
// one, of each ref its last "id", "timestampUsec" and the last element of
// its last "directStreamIds", each as `jsonText` gives it.
class ItemIdJsonReader
{
public:
    // Empty on anything that is not a whole JSON text.
    static QList<ItemIdRecord> read(const QByteArray &utf8);
    // Nothing on anything that is not a whole JSON text; an empty list is
    // whole.
    static std::optional<QList<ItemIdRecord>> readWhole(const QByteArray &utf8);
};

} // namespace tavik
