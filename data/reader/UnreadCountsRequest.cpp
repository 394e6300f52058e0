// The request half of UnreadCounts: the list request itself, with the fall-back
// of the reply half.
#include "data/reader/GoogleConnector.h"
#include "data/reader/UnreadCounts.h"

namespace tavik {

QString UnreadCounts::getUnreadCounts()
{
    if (!m_googcon)
        return QStringLiteral("");
    return m_googcon->fetchArchivedList(QStringLiteral("/reader/api/0/unread-count"), archiveKey,
                                        true);
}

} // namespace tavik
