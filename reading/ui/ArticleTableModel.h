#pragma once

#include "data/records/Article.h"

#include <QAbstractTableModel>
#include <QString>

namespace tavik {

class ArticleListController;
class ArticleListModel;

// The article list as a Qt table: one row per arranged object of the list
// model, one column per list column in the order of `Column`. State columns
// carry their icon as the decoration and their name as the text; the title
// column carries the title, with author and feed on a second line in the
// three-column layout. Qt's fetch-more asks the list controller for the next
// page while the last row shows.
//
// Main thread only.
class ArticleTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        Unread,
        Starred,
        Shared,
        Liked,
        Enclosures,
        Title,
        Date,
        Author,
        Subscription,
        ColumnCount
    };

    // `paging` null: the list never asks for more rows.
    ArticleTableModel(ArticleListModel &articles, ArticleListController *paging,
                      QObject *parent = nullptr);

    ArticleListModel &articleListModel() const { return m_articles; }
    ArticlePtr articleAt(int row) const;

    // "articletabunread", "articletabfav", ... "articletabsubs"; "" outside.
    static QString columnIdentifier(int column);
    // -1 for an unknown identifier.
    static int columnForIdentifier(const QString &identifier);

    // The second line of the title cell: only in the three-column layout,
    // with the author and/or the feed as chosen.
    void setTitleLayout(bool is3col, bool showAuthor, bool showSubscr);
    static QString titleCellText(const Article &article, bool is3col, bool showAuthor,
                                 bool showSubscr);

    // A state column's cell for the article's flag: its image name and text
    // when the flag is set, nothing otherwise (and for other columns).
    struct StateCell
    {
        QString imageName;
        QString text;
        bool operator==(const StateCell &) const = default;
    };
    static StateCell stateCell(const QString &columnIdentifier, bool flag);
    // The image a state column's header shows; "" for the others.
    static QString headerImageName(const QString &columnIdentifier);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Rows may be dragged (the view writes what a drag carries).
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    // A text column's value for the display or the tooltip (before its tooltip form).
    QVariant cellText(const Article &article, int column, int role) const;
    static bool flagOf(const Article &article, int column);

    ArticleListModel &m_articles;
    ArticleListController *m_paging;
    bool m_is3col = false;
    bool m_showAuthor = false;
    bool m_showSubscr = false;
};

} // namespace tavik
