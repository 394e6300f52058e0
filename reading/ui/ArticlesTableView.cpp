/*
 * Shows the article table model in a QTableView with whole-row extended selection, no editing and
 * copy-only dragging. Selection is mirrored both ways between the view's selection model and the
 * list model's selection indexes, and m_syncingSelection stops each direction from retriggering
 * the other. The view never sorts: a header click is mapped to a Sort By tag through
 * ListPresentation and emitted, and the sort indicator is always redrawn from the list model's
 * sort descriptor. Drag data and key handling are left to optional callbacks.
 */
#include "reading/ui/ArticlesTableView.h"

#include "reading/ArticleListModel.h"
#include "reading/ListPresentation.h"
#include "reading/ui/ArticleTableModel.h"
#include "reading/ui/ImageAndTextCell.h"

#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScopedValueRollback>

namespace tavik {

namespace {

// The state columns hold one small image; the text columns share the rest.
constexpr int StateColumnWidth = 22;

// A column's Sort By tag and back: the Columns and Sort By menus share
// their tags, one per column.
int tagOfColumn(int column)
{
    // Matches through the shared identifier strings, so tags follow ListPresentation's table. A
    // column missing there gives 0, which the click handler treats as not sortable.
    const QString identifier = ArticleTableModel::columnIdentifier(column);
    for (const ListPresentation::Column &entry : ListPresentation::columns()) {
        if (identifier == QLatin1String(entry.identifier))
            return entry.tag;
    }
    return 0;
}

// Gives -1 both for an unknown tag and for an entry whose identifier the table model does not
// have.
int columnOfTag(int tag)
{
    for (const ListPresentation::Column &entry : ListPresentation::columns()) {
        if (entry.tag == tag)
            return ArticleTableModel::columnForIdentifier(QLatin1String(entry.identifier));
    }
    return -1;
}

} // namespace

// The single ImageAndTextCell belongs to the view and is later shared as the delegate of every
// state column.
ArticlesTableView::ArticlesTableView(QWidget *parent)
    : QTableView(parent)
    , m_stateCell(new ImageAndTextCell(this))
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setAlternatingRowColors(true);
    setTabKeyNavigation(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    horizontalHeader()->setHighlightSections(false);
    // Applies to every section, so no column can be dragged narrower than a state column.
    horizontalHeader()->setMinimumSectionSize(StateColumnWidth);
    // The view's own sorting stays off: it would re-sort the model, while
    // the list's order comes from the store's statements.
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // The header flips its indicator by itself; the list's sort decides.
        sortIndicatorFromList();
        // A column without a tag only has its indicator restored; nothing is emitted.
        const int tag = tagOfColumn(column);
        if (tag > 0)
            emit sortColumnClicked(tag);
    });

    connect(this, &QTableView::clicked, this, [this](const QModelIndex &index) {
        emit articleClicked(index.row(), ArticleTableModel::columnIdentifier(index.column()));
    });
    connect(this, &QTableView::doubleClicked, this,
            [this](const QModelIndex &index) { emit articleDoubleClicked(index.row()); });
}

void ArticlesTableView::setArticleModel(ArticleTableModel *model)
{
    // Drops every connection from the previous list model to this view, so that list's signals no
    // longer move the selection or the indicator.
    if (m_model)
        disconnect(&m_model->articleListModel(), nullptr, this, nullptr);
    m_model = model;
    setModel(model);
    if (!model)
        return;

    QHeaderView *header = horizontalHeader();
    for (int column = 0; column < ArticleTableModel::ColumnCount; ++column) {
        // State columns get the shared delegate and a fixed width; the text columns stay
        // user-resizable.
        if (column <= ArticleTableModel::Enclosures) {
            setItemDelegateForColumn(column, m_stateCell);
            header->setSectionResizeMode(column, QHeaderView::Fixed);
            header->resizeSection(column, StateColumnWidth);
        } else {
            header->setSectionResizeMode(column, QHeaderView::Interactive);
        }
    }
    // Set after the loop, so it overrides Interactive for Title, which takes the width the others
    // leave.
    header->setSectionResizeMode(ArticleTableModel::Title, QHeaderView::Stretch);
    header->resizeSection(ArticleTableModel::Date, 160);
    header->resizeSection(ArticleTableModel::Author, 120);
    header->resizeSection(ArticleTableModel::Subscription, 140);

    // The list model's selection is the one that counts: the view follows it
    // after every re-arrangement, and the user's choice goes back to it.
    ArticleListModel &list = model->articleListModel();
    // The table model connected its reset to this same signal when it was built, before these
    // slots, so they run after the reset has ended and reapply the selection and indicator to the
    // new rows.
    connect(&list, &ArticleListModel::arrangedObjectsChanged, this,
            &ArticlesTableView::selectionFromList);
    connect(&list, &ArticleListModel::selectionChanged, this,
            &ArticlesTableView::selectionFromList);
    connect(&list, &ArticleListModel::arrangedObjectsChanged, this,
            &ArticlesTableView::sortIndicatorFromList);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ArticlesTableView::selectionToList);
    // The initial sync shows a selection or sort the list already holds when the model is set.
    selectionFromList();
    sortIndicatorFromList();
}

void ArticlesTableView::sortIndicatorFromList()
{
    if (!m_model)
        return;
    const ArticleListModel::SortDescriptor sort = m_model->articleListModel().sortDescriptor();
    // -1: no section shows the indicator.
    horizontalHeader()->setSortIndicator(columnOfTag(ListPresentation::tagForSortKey(sort.key)),
                                         sort.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void ArticlesTableView::selectionFromList()
{
    if (!m_model || m_syncingSelection)
        return;
    // The guard spans the whole body, so the selectionChanged that select() emits reaches
    // selectionToList and is ignored there instead of writing the same rows back.
    QScopedValueRollback guard(m_syncingSelection, true);
    QItemSelection selection;
    const QList<qsizetype> rows = m_model->articleListModel().selectionIndexes();
    for (const qsizetype row : rows) {
        selection.select(m_model->index(int(row), 0),
                         m_model->index(int(row), ArticleTableModel::ColumnCount - 1));
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // Moves the current index to the first selected row without touching the selection, so
    // keyboard navigation continues from there.
    if (!rows.isEmpty())
        selectionModel()->setCurrentIndex(m_model->index(int(rows.first()), 0),
                                          QItemSelectionModel::NoUpdate);
}

void ArticlesTableView::selectionToList()
{
    if (!m_model || m_syncingSelection)
        return;
    QScopedValueRollback guard(m_syncingSelection, true);
    QList<qsizetype> rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows.append(index.row());
    // The list receives row numbers in ascending order, whatever order the selection model reports
    // them in.
    std::sort(rows.begin(), rows.end());
    m_model->articleListModel().setSelectionIndexes(rows);
}

void ArticlesTableView::keyPressEvent(QKeyEvent *event)
{
    // The handler sees each key first; returning true consumes it, and QTableView never gets it.
    if (m_keyDownHandler && m_keyDownHandler(event)) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// Replaces Qt's default drag and ignores the offered actions. With no provider, no selected rows
// or null data from the provider, no drag starts.
void ArticlesTableView::startDrag(Qt::DropActions)
{
    if (!m_dragDataProvider)
        return;
    QList<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    QMimeData *data = rows.isEmpty() ? nullptr : m_dragDataProvider(rows);
    if (!data)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    // Receivers copy the article; nothing leaves the list.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void ArticlesTableView::setColumnHiddenByIdentifier(const QString &identifier, bool hidden)
{
    const int column = ArticleTableModel::columnForIdentifier(identifier);
    if (column >= 0)
        setColumnHidden(column, hidden);
}

bool ArticlesTableView::isColumnHiddenByIdentifier(const QString &identifier) const
{
    const int column = ArticleTableModel::columnForIdentifier(identifier);
    // An unknown identifier counts as hidden.
    return column < 0 || isColumnHidden(column);
}

QString ArticlesTableView::columnIdentifierAt(const QPoint &position) const
{
    // A point beyond every column makes columnAt return -1, which gives an empty identifier.
    return ArticleTableModel::columnIdentifier(columnAt(position.x()));
}

} // namespace tavik
