#pragma once

#include "data/records/Article.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

namespace tavik {

// The article list's array controller. `content` holds the loaded articles in
// load order; `arrangedObjects` is the content sorted by one sort descriptor
// (an Article property name and a direction) and filtered by a predicate, and
// row i of the list shows arranged object i. The selection is a set of
// articles, so inserts, removals and re-sorts keep it on the same articles.
//
// Main thread only. The view adapter listens to the signals.
class ArticleListModel : public QObject
{
    Q_OBJECT

public:
    using Predicate = std::function<bool(const Article &)>;

    struct SortDescriptor
    {
        QString key;
        bool ascending = false;
        bool operator==(const SortDescriptor &) const = default;
    };

    explicit ArticleListModel(QObject *parent = nullptr);
    ~ArticleListModel() override;

    const QList<ArticlePtr> &content() const { return m_content; }
    const QList<ArticlePtr> &arrangedObjects() const { return m_arranged; }
    qsizetype count() const { return m_arranged.size(); }
    // Null outside the arranged rows.
    ArticlePtr arrangedObjectAt(qsizetype row) const;

    // Whether an article with this postID is in the content.
    bool containsPostID(const QString &postID) const;

    // Replaces the content.
    void setContent(const QList<ArticlePtr> &articles);
    // Appends to the content and re-arranges.
    void addObjects(const QList<ArticlePtr> &articles);
    // Removes these articles (by identity) from the content.
    void removeObjects(const QList<ArticlePtr> &articles);
    void removeAllObjects();

    // "updated" descending until set. A key that is no Article property keeps
    // the load order.
    SortDescriptor sortDescriptor() const { return m_sort; }
    void setSortDescriptor(const SortDescriptor &sort);
    // Null shows every article.
    void setFilterPredicate(Predicate predicate);
    bool hasFilterPredicate() const { return bool(m_filter); }

    // The selected articles in arranged order.
    QList<ArticlePtr> selectedObjects() const;
    // The selected rows, ascending.
    QList<qsizetype> selectionIndexes() const;
    void setSelectionIndexes(const QList<qsizetype> &rows);
    // The first selected row, or -1.
    qsizetype selectedRow() const;
    // The arranged row of an article, or -1.
    qsizetype rowOf(const ArticlePtr &article) const;

signals:
    // Around every change of the arranged objects (a view resets its rows).
    void arrangedObjectsAboutToChange();
    void arrangedObjectsChanged();
    void selectionChanged();
    // An article of this row changed its flags in the store.
    void articleFlagsChanged(qsizetype row);

private:
    void rearrange();
    void indexContent();
    void rowsOfItemChanged(const QString &postID);
    bool lessThan(const Article &a, const Article &b) const;

    QList<ArticlePtr> m_content;
    QList<ArticlePtr> m_arranged;
    QHash<QString, int> m_contentPostIDs; // postID -> how many content articles hold it
    QHash<const Article *, qsizetype> m_arrangedRows;
    QList<ArticlePtr> m_selected;
    SortDescriptor m_sort { QStringLiteral("updated"), false };
    Predicate m_filter;
    quint64 m_observer = 0;
};

} // namespace tavik
