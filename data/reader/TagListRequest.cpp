// The request half of TagList: the list request itself, with the fall-back
// of the reply half.
#include "data/reader/GoogleConnector.h"
#include "data/reader/TagList.h"

namespace tavik {

QString TagList::getTagList()
{
    if (!m_googcon)
        return QStringLiteral("");
    return m_googcon->fetchArchivedList(QStringLiteral("/reader/api/0/tag/list"), archiveKey,
                                        false);
}

} // namespace tavik
