/*
 * Splits the marked streams into feed ids and label names once, at construction, so covers()
 * answers with set look-ups: first the crawl time against the cut-off, then the article's feed,
 * then each of its labels.
 */
#include "data/records/MarkedAllRead.h"

#include "data/records/LabelId.h"

namespace tavik {

MarkedAllRead::MarkedAllRead(const QStringList &streams, qint64 cutOffUsec)
    : m_everything(streams.isEmpty())
    , m_cutOffUsec(cutOffUsec)
{
    for (const QString &stream : streams) {
        if (LabelId::isUserLabel(stream))
            m_labels.insert(LabelId::name(stream));
        else
            m_feeds.insert(stream);
    }
}

bool MarkedAllRead::covers(const Article &article, qint64 crawlUsec) const
{
    // A crawl time equal to the cut-off still counts as covered.
    if (crawlUsec > m_cutOffUsec)
        return false;
    if (m_everything || m_feeds.contains(article.sourceID()))
        return true;
    const ArticleLabelsPtr labels = article.labels();
    if (!labels)
        return false;
    for (const QString &label : labels->toList()) {
        if (m_labels.contains(label))
            return true;
    }
    return false;
}

} // namespace tavik
