#pragma once

#include "data/parsers/ItemIdListParser.h"

namespace tavik {

// A hostile or broken id list may name one item any number of times; every
// step after the parse (rows, article fetches, the shares' request body)
// would repeat its work for each. These keep one entry per item, the first
// the reply gave (its timestamp and stream), in reply order, in one pass.
QList<ItemIdRecord> firstRecordPerItem(QList<ItemIdRecord> records);
// One change per item and action: an item may be read and starred at once.
QList<StateChange> firstChangePerItemAndAction(QList<StateChange> changes);

} // namespace tavik
