#pragma once

#include <QTableView>
#include <functional>

class QMimeData;

namespace tavik {

class ArticleTableModel;
class ImageAndTextCell;

// The article list: a table over an ArticleTableModel whose selection is the
// list model's selection (kept on the same articles when rows are re-sorted
// or a page is appended). The state columns draw through ImageAndTextCell;
// the header shows images over them. Scrolling to the last row asks the
// model for the next page (Qt's fetch-more).
//
// Main thread only.
class ArticlesTableView : public QTableView
{
    Q_OBJECT

public:
    explicit ArticlesTableView(QWidget *parent = nullptr);

    // The model to show; the view does not take ownership.
    void setArticleModel(ArticleTableModel *model);
    ArticleTableModel *articleModel() const { return m_model; }

    // Asked first for every key press; answers whether it took the key.
    // Without one, or when it declines, the table handles the key.
    void setKeyDownHandler(std::function<bool(QKeyEvent *)> handler)
    {
        m_keyDownHandler = std::move(handler);
    }

    // What a drag of rows carries (the rows in ascending order); without
    // one, or when it answers null, no drag starts. The view owns nothing.
    void setDragDataProvider(std::function<QMimeData *(const QList<int> &rows)> provider)
    {
        m_dragDataProvider = std::move(provider);
    }

    // Shows or hides a column by its identifier ("articletabshared", ...).
    void setColumnHiddenByIdentifier(const QString &identifier, bool hidden);
    bool isColumnHiddenByIdentifier(const QString &identifier) const;
    // The column identifier at a viewport position, "" outside the columns.
    QString columnIdentifierAt(const QPoint &position) const;

    // The header's sort indicator on the list's sort key, in its direction;
    // none for a key without a column.
    void sortIndicatorFromList();

signals:
    // A click on a column's header, with the Sort By tag of its key (1 to 9):
    // the list is sorted by the store, never re-sorted here.
    void sortColumnClicked(int tag);
    // A click on a row (the column it hit, by identifier).
    void articleClicked(int row, const QString &columnIdentifier);
    void articleDoubleClicked(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void selectionFromList();
    void selectionToList();

    ArticleTableModel *m_model = nullptr;
    ImageAndTextCell *m_stateCell;
    bool m_syncingSelection = false;
    std::function<bool(QKeyEvent *)> m_keyDownHandler;
    std::function<QMimeData *(const QList<int> &rows)> m_dragDataProvider;
};

} // namespace tavik
