#pragma once

#include "data/records/Article.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace tavik {

// A mark-all-as-read the service took. From then on the service has read
// every item of the marked streams crawled no later than the time the
// mark-all was sent for (its cut-off), and nothing newer; an item asked for
// before it may still come back with the unread state it had.
class MarkedAllRead
{
public:
    // `streams`: the feeds and labels (folders, tags) marked read; none:
    // every stream. `cutOffUsec`: the mark-all's time, in microseconds.
    MarkedAllRead(const QStringList &streams, qint64 cutOffUsec);

    // Whether the mark-all made `article`, crawled at `crawlUsec`, read.
    bool covers(const Article &article, qint64 crawlUsec) const;

private:
    bool m_everything;
    QSet<QString> m_feeds;
    // Label names: an item carries its labels by name.
    QSet<QString> m_labels;
    qint64 m_cutOffUsec;
};

} // namespace tavik
