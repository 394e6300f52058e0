/*
 * Shows the arranged articles of an ArticleListModel as a four-column table and keeps the two
 * selections in step. ArticleTableModel turns the list model's change signals into resets and row
 * updates. ArticleTable mirrors the list's selection into its own, guarded by m_mirroring so the
 * copy is not written back. It copies user selections to the list and calls the loadMore callback
 * whenever the last row's top is inside the viewport after a reset or a scroll.
 */
#include "app/ArticleTable.h"

#include "reading/ArticleListModel.h"

#include <QApplication>
#include <QFont>
#include <QHeaderView>
#include <QLocale>
#include <QScrollBar>
#include <QTimer>

namespace tavik {

ArticleTableModel::ArticleTableModel(ArticleListModel &articles, QObject *parent)
    : QAbstractTableModel(parent)
    , m_articles(articles)
{
    // The list's about-to-change and changed signals bracket a full reset, so views drop their
    // indexes before the rows move.
    connect(&articles, &ArticleListModel::arrangedObjectsAboutToChange, this,
            [this] { beginResetModel(); });
    connect(&articles, &ArticleListModel::arrangedObjectsChanged, this, [this] { endResetModel(); });
    connect(&articles, &ArticleListModel::articleFlagsChanged, this, [this](qsizetype row) {
        // A flag change repaints the whole row, because the font (bold for unread) applies to
        // every column.
        emit dataChanged(index(int(row), 0), index(int(row), ColumnCount - 1));
    });
}

int ArticleTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_articles.count());
}

int ArticleTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ArticleTableModel::data(const QModelIndex &index, int role) const
{
    // For a row with no article this returns an empty variant for every role.
    const ArticlePtr article = m_articles.arrangedObjectAt(index.row());
    if (!article)
        return {};
    if (role == Qt::FontRole) {
        QFont font;
        // Unread rows are bold in every column.
        font.setBold(article->unread());
        return font;
    }
    // The tooltip shows the whole title where the stretched column cuts it off.
    if (role == Qt::ToolTipRole && index.column() == TitleColumn)
        return article->title();
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case StateColumn:
        // The state column shows a dot for unread articles and stays empty for read ones.
        return article->unread() ? QStringLiteral("\u25cf") : QString();
    case TitleColumn:
        return article->title();
    case FeedColumn:
        return article->feed();
    case DateColumn:
        // The date is shown in the user's locale and time zone.
        return QLocale().toString(article->updated().toLocalTime(), QLocale::ShortFormat);
    default:
        return {};
    }
}

QVariant ArticleTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TitleColumn:
        return QApplication::translate("ArticleTable", "Title");
    case FeedColumn:
        return QApplication::translate("ArticleTable", "Subscription");
    case DateColumn:
        return QApplication::translate("ArticleTable", "Date");
    default:
        // The state column has no header text.
        return QString();
    }
}

ArticleTable::ArticleTable(ArticleListModel &articles, QWidget *parent)
    : QTableView(parent)
    , m_articles(articles)
{
    setObjectName(QStringLiteral("articlesTable"));
    m_model = new ArticleTableModel(articles, this);
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(false);
    setAlternatingRowColors(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    // The state column keeps a fixed 22 pixels, and the title column takes the width left over;
    // feed and date only start at 180 and 170.
    horizontalHeader()->setSectionResizeMode(ArticleTableModel::StateColumn, QHeaderView::Fixed);
    horizontalHeader()->resizeSection(ArticleTableModel::StateColumn, 22);
    horizontalHeader()->setSectionResizeMode(ArticleTableModel::TitleColumn, QHeaderView::Stretch);
    horizontalHeader()->resizeSection(ArticleTableModel::FeedColumn, 180);
    horizontalHeader()->resizeSection(ArticleTableModel::DateColumn, 170);

    // A reset drops the view's selection, so the list's selection is put back right away.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        mirrorSelection();
        // The rows are laid out once the reset has been painted.
        QTimer::singleShot(0, this, &ArticleTable::checkLastRowShown);
    });
    connect(&articles, &ArticleListModel::selectionChanged, this, &ArticleTable::mirrorSelection);
    // Every scroll checks again, so scrolling to the bottom asks for the next page.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ArticleTable::checkLastRowShown);
    connect(this, &QAbstractItemView::doubleClicked, this, &ArticleTable::articleDoubleClicked);
}

void ArticleTable::setRowHeight(int height)
{
    // Rows keep this height and no longer resize to their contents.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(height);
}

void ArticleTable::mirrorSelection()
{
    // Stops selectionChanged from writing this copy back into the list model, which would emit
    // selectionChanged again.
    m_mirroring = true;
    const qsizetype row = m_articles.selectedRow();
    // A negative row means no selection in the list, so the view clears its own.
    if (row < 0)
        selectionModel()->clearSelection();
    else
        selectionModel()->setCurrentIndex(m_model->index(int(row), 0),
                                          QItemSelectionModel::ClearAndSelect
                                              | QItemSelectionModel::Rows);
    m_mirroring = false;
}

void ArticleTable::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    // The base call comes first so the view repaints the selection even while mirroring.
    QTableView::selectionChanged(selected, deselected);
    if (m_mirroring)
        return;
    QList<qsizetype> rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows.append(index.row());
    // With single selection, rows holds at most one row, and none after the user clears the
    // selection.
    m_articles.setSelectionIndexes(rows);
    emit articleSelectionChanged();
}

void ArticleTable::checkLastRowShown()
{
    const int rows = m_model->rowCount();
    if (rows == 0 || !m_loadMore)
        return;
    // The last row about to be drawn: its top inside the viewport.
    const int lastTop = rowViewportPosition(rows - 1);
    // Example: in a 400-pixel viewport, a last-row top of 380 calls loadMore, while 420, or -1 for
    // a row scrolled above, does not. The callback's answer is not used here.
    if (lastTop >= 0 && lastTop < viewport()->height())
        m_loadMore();
}

} // namespace tavik
