#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <functional>

namespace tavik {

class ArticleListModel;

// The article list's rows over the array controller: one row per arranged
// article, unread rows in bold.
class ArticleTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { StateColumn, TitleColumn, FeedColumn, DateColumn, ColumnCount };

    explicit ArticleTableModel(ArticleListModel &articles, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    ArticleListModel &m_articles;
};

// The article list: keeps the array controller's selection and its own in
// step, and asks for the next page when its last row comes into view.
class ArticleTable : public QTableView
{
    Q_OBJECT

public:
    ArticleTable(ArticleListModel &articles, QWidget *parent = nullptr);

    // Asked when the last row is about to show; answers whether a page
    // was started.
    void setLoadMore(std::function<bool()> loadMore) { m_loadMore = std::move(loadMore); }
    void setRowHeight(int height);
    ArticleTableModel *tableModel() const { return m_model; }

signals:
    // The user (or the program) changed the selected article.
    void articleSelectionChanged();
    void articleDoubleClicked();

protected:
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;

private:
    void mirrorSelection();
    void checkLastRowShown();

    ArticleListModel &m_articles;
    ArticleTableModel *m_model = nullptr;
    std::function<bool()> m_loadMore;
    bool m_mirroring = false;
};

} // namespace tavik
