/*
 * Keeps the article list's content in load order, the arranged list (filtered, then sorted), and
 * the selection as a list of articles. Every change of content, sort or filter goes through
 * rearrange, which rebuilds the arranged list and its article-to-row index, prunes the selection
 * and emits the signals around it. A per-postID count answers membership, and a notification
 * observer turns flag changes reported from other threads into row signals on the main thread.
 */
#include "reading/ArticleListModel.h"

#include "data/reader/ReaderConstants.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"

#include <QPointer>
#include <algorithm>

namespace tavik {

namespace {

// Sort keys: the Article properties the list's columns sort by.
template<typename T>
int compareValues(const T &a, const T &b)
{
    // Needs only operator<; for bools false sorts before true.
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareByKey(const QString &key, const Article &a, const Article &b)
{
    // Built once; a key missing from the table yields no comparator and so compares equal, which
    // leaves the stable sort in load order.
    static const QHash<QString, int (*)(const Article &, const Article &)> comparators {
        { QStringLiteral("unread"),
          [](const Article &x, const Article &y) { return compareValues(x.unread(), y.unread()); } },
        { QStringLiteral("favored"),
          [](const Article &x, const Article &y) {
              return compareValues(x.favored(), y.favored());
          } },
        { QStringLiteral("shared"),
          [](const Article &x, const Article &y) { return compareValues(x.shared(), y.shared()); } },
        { QStringLiteral("like"),
          [](const Article &x, const Article &y) { return compareValues(x.like(), y.like()); } },
        { QStringLiteral("hasEnclosures"),
          [](const Article &x, const Article &y) {
              return compareValues(x.hasEnclosures(), y.hasEnclosures());
          } },
        { QStringLiteral("title"),
          [](const Article &x, const Article &y) { return x.title().compare(y.title()); } },
        { QStringLiteral("author"),
          [](const Article &x, const Article &y) { return x.author().compare(y.author()); } },
        { QStringLiteral("feed"),
          [](const Article &x, const Article &y) { return x.feed().compare(y.feed()); } },
        { QStringLiteral("updated"),
          [](const Article &x, const Article &y) {
              // Dates compare as milliseconds since the epoch.
              return compareValues(x.updated().toMSecsSinceEpoch(), y.updated().toMSecsSinceEpoch());
          } },
        { QStringLiteral("published"),
          [](const Article &x, const Article &y) {
              return compareValues(x.published().toMSecsSinceEpoch(),
                                   y.published().toMSecsSinceEpoch());
          } },
    };
    const auto comparator = comparators.value(key);
    return comparator ? comparator(a, b) : 0;
}

} // namespace

ArticleListModel::ArticleListModel(QObject *parent)
    : QObject(parent)
{
    // Flags change on the marking workers' threads; the row repaints on ours.
    QPointer<ArticleListModel> self(this);
    // The notification's object carries the id without the item prefix, so the prefix is added to
    // match postID. The QPointer keeps a task posted after the model is deleted from touching it.
    m_observer = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("updatedArticleWithID"), QVariant(), [self](const Notification &note) {
            const QString postID = kItemIdPrefix + note.object.toString();
            MainThread::post([self, postID] {
                if (self)
                    self->rowsOfItemChanged(postID);
            });
        });
}

ArticleListModel::~ArticleListModel()
{
    NotificationCenter::defaultCenter().removeObserver(m_observer);
}

ArticlePtr ArticleListModel::arrangedObjectAt(qsizetype row) const
{
    return row >= 0 && row < m_arranged.size() ? m_arranged.at(row) : ArticlePtr();
}

bool ArticleListModel::containsPostID(const QString &postID) const
{
    return m_contentPostIDs.contains(postID);
}

void ArticleListModel::setContent(const QList<ArticlePtr> &articles)
{
    m_content.clear();
    for (const ArticlePtr &article : articles) {
        if (article)
            m_content.append(article);
    }
    indexContent();
    rearrange();
}

void ArticleListModel::addObjects(const QList<ArticlePtr> &articles)
{
    bool added = false;
    for (const ArticlePtr &article : articles) {
        if (!article)
            continue;
        m_content.append(article);
        // Counts rather than flags, since addObjects does not deduplicate and one postID can be
        // held by several content articles.
        ++m_contentPostIDs[article->postID()];
        added = true;
    }
    // An empty page changes nothing the view shows.
    if (added)
        rearrange();
}

void ArticleListModel::removeObjects(const QList<ArticlePtr> &articles)
{
    QSet<const Article *> gone;
    for (const ArticlePtr &article : articles)
        gone.insert(article.get());
    const qsizetype before = m_content.size();
    // Removal is by pointer identity, not postID; when nothing matched, no index rebuild or
    // signals follow.
    m_content.removeIf([&gone](const ArticlePtr &article) { return gone.contains(article.get()); });
    if (m_content.size() == before)
        return;
    indexContent();
    rearrange();
}

void ArticleListModel::removeAllObjects()
{
    setContent({});
}

void ArticleListModel::setSortDescriptor(const SortDescriptor &sort)
{
    m_sort = sort;
    rearrange();
}

void ArticleListModel::setFilterPredicate(Predicate predicate)
{
    m_filter = std::move(predicate);
    rearrange();
}

QList<ArticlePtr> ArticleListModel::selectedObjects() const
{
    QList<ArticlePtr> selected;
    // selectionIndexes yields only rows of arranged articles, so at() stays in range.
    for (const qsizetype row : selectionIndexes())
        selected.append(m_arranged.at(row));
    return selected;
}

QList<qsizetype> ArticleListModel::selectionIndexes() const
{
    QList<qsizetype> rows;
    for (const ArticlePtr &article : m_selected) {
        const qsizetype row = rowOf(article);
        if (row >= 0)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ArticleListModel::setSelectionIndexes(const QList<qsizetype> &rows)
{
    QList<ArticlePtr> selected;
    for (const qsizetype row : rows) {
        if (ArticlePtr article = arrangedObjectAt(row))
            selected.append(article);
    }
    // An unchanged selection emits no signal.
    if (selected == m_selected)
        return;
    m_selected = selected;
    emit selectionChanged();
}

qsizetype ArticleListModel::selectedRow() const
{
    const QList<qsizetype> rows = selectionIndexes();
    return rows.isEmpty() ? -1 : rows.first();
}

qsizetype ArticleListModel::rowOf(const ArticlePtr &article) const
{
    return article ? m_arrangedRows.value(article.get(), -1) : -1;
}

void ArticleListModel::indexContent()
{
    m_contentPostIDs.clear();
    // Rebuilt from scratch after a replacement or removal, so the counts match the content
    // exactly.
    for (const ArticlePtr &article : std::as_const(m_content))
        ++m_contentPostIDs[article->postID()];
}

bool ArticleListModel::lessThan(const Article &a, const Article &b) const
{
    const int order = compareByKey(m_sort.key, a, b);
    // Example: key "updated", ascending false, a newer than b: the order is 1, so a sorts first.
    return m_sort.ascending ? order < 0 : order > 0;
}

void ArticleListModel::rearrange()
{
    emit arrangedObjectsAboutToChange();
    m_arranged.clear();
    m_arranged.reserve(m_content.size());
    for (const ArticlePtr &article : std::as_const(m_content)) {
        // A null filter keeps every article.
        if (!m_filter || m_filter(*article))
            m_arranged.append(article);
    }
    // Stable: articles with equal keys keep their load order.
    std::stable_sort(m_arranged.begin(), m_arranged.end(),
                     [this](const ArticlePtr &a, const ArticlePtr &b) { return lessThan(*a, *b); });
    // The row index is rebuilt after sorting, so rowOf reflects the new order.
    m_arrangedRows.clear();
    m_arrangedRows.reserve(m_arranged.size());
    for (qsizetype row = 0; row < m_arranged.size(); ++row)
        m_arrangedRows.insert(m_arranged.at(row).get(), row);
    // Articles that left the arranged objects leave the selection.
    const qsizetype selectedBefore = m_selected.size();
    // Selected articles that were filtered out or removed leave the selection; selectionChanged
    // follows only if the selection shrank.
    m_selected.removeIf([this](const ArticlePtr &article) { return rowOf(article) < 0; });
    emit arrangedObjectsChanged();
    if (m_selected.size() != selectedBefore)
        emit selectionChanged();
}

void ArticleListModel::rowsOfItemChanged(const QString &postID)
{
    // Skips the scan for articles not in the content.
    if (!m_contentPostIDs.contains(postID))
        return;
    // Scans every row, since one postID can appear in several rows, each getting its own signal.
    for (qsizetype row = 0; row < m_arranged.size(); ++row) {
        if (m_arranged.at(row)->postID() == postID)
            emit articleFlagsChanged(row);
    }
}

} // namespace tavik
