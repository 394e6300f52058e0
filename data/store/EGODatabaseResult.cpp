#include "data/store/EGODatabaseResult.h"

namespace tavik {

EGODatabaseResult::EGODatabaseResult()
    : m_columns(std::make_shared<EGODatabaseColumns>())
{ }

void EGODatabaseResult::setColumns(QStringList names, QStringList types)
{
    auto columns = std::make_shared<EGODatabaseColumns>();
    columns->indexByName.reserve(names.size());
    // Backwards, so that a repeated name finds its first column.
    for (int i = int(names.size()) - 1; i >= 0; --i)
        columns->indexByName[names[i]] = i;
    columns->names = std::move(names);
    columns->types = std::move(types);
    m_columns = std::move(columns);
}

} // namespace tavik
