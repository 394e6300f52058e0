/*
 * Builds the offered reader order; e.g. no default, readers [a, own, b] and own id own give [own,
 * a, b], since an id already listed is skipped when met again.
 */
#include "app/core/FeedReaderList.h"

#include <QSet>

namespace tavik::FeedReaderList {

QStringList readerOrder(const QString &currentDefault, const QStringList &readers,
                        const QString &ownId)
{
    const QString first = currentDefault.isEmpty() ? ownId : currentDefault;
    QStringList order { first };
    QSet<QString> listed { first };
    for (const QString &reader : readers) {
        if (!listed.contains(reader)) {
            order.append(reader);
            listed.insert(reader);
        }
    }
    if (!listed.contains(ownId))
        order.append(ownId);
    return order;
}

} // namespace tavik::FeedReaderList
