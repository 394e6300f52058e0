/*
 * Adapts the article list model to a Qt table. Each row is an arranged object fetched on demand,
 * and each column is one entry of the Columns table, indexed by the Column enum. State columns
 * (Unread through Enclosures) turn an article flag into an image and translated text through
 * stateCell; text columns go through cellText, and setTitleLayout controls the title's second
 * line. The list's arrangement signals become a model reset, its flag signal becomes a one-row
 * dataChanged, and Qt's fetch-more calls go to the optional paging controller.
 */
#include "reading/ui/ArticleTableModel.h"

#include "reading/ArticleListController.h"
#include "reading/ArticleListModel.h"
#include "reading/ui/PlainText.h"
#include "reading/ui/ReadingImages.h"

#include <QCoreApplication>
#include <QLocale>

namespace tavik {

namespace {

// A state column leaves title null and a text column leaves the other three text fields null; the
// code tests these nulls to tell the kinds apart (headerData checks headerImage, stateCell checks
// imageName).
struct ColumnInfo
{
    // The stored name that columnForIdentifier matches and columnIdentifier hands out; the view
    // maps it to Sort By tags.
    const char *identifier;
    // State columns: the image of a set flag, its text, the header's image.
    const char *imageName;
    // QT_TRANSLATE_NOOP only marks the text for extraction; translated() looks it up at run time
    // in the same "ArticleList" context.
    const char *stateText;
    const char *headerImage;
    // Text columns: the header's title.
    const char *title;
};

// In the order of ArticleTableModel::Column.
const ColumnInfo Columns[] = {
    { "articletabunread", "23unread", QT_TRANSLATE_NOOP("ArticleList", "Unread"),
      "unread_header.tiff", nullptr },
    { "articletabfav", "starred.png", QT_TRANSLATE_NOOP("ArticleList", "Starred"),
      "starred_header.png", nullptr },
    { "articletabshared", "broadcast.png", QT_TRANSLATE_NOOP("ArticleList", "Shared"),
      "broadcast_header.png", nullptr },
    { "articletablike", "like.png", QT_TRANSLATE_NOOP("ArticleList", "Liked"), "like_header.png",
      nullptr },
    { "articletabenclo", "enclosure.tiff", QT_TRANSLATE_NOOP("ArticleList", "Enclosures"),
      "enclosure_header.tiff", nullptr },
    { "articletabtitle", nullptr, nullptr, nullptr, QT_TRANSLATE_NOOP("ArticleList", "Title") },
    { "articletabpubldate", nullptr, nullptr, nullptr, QT_TRANSLATE_NOOP("ArticleList", "Date") },
    { "articletabauthor", nullptr, nullptr, nullptr, QT_TRANSLATE_NOOP("ArticleList", "Author") },
    { "articletabsubs", nullptr, nullptr, nullptr,
      QT_TRANSLATE_NOOP("ArticleList", "Subscription") },
};
// Columns is indexed by enum value, so an enum value added without a row here fails to compile
// instead of reading past the table.
static_assert(std::size(Columns) == ArticleTableModel::ColumnCount);

// The one bounds check behind every lookup: for example, ColumnCount (9), or -1 from
// columnForIdentifier, gives null, which callers treat as no such column.
const ColumnInfo *infoFor(int column)
{
    return column >= 0 && column < ArticleTableModel::ColumnCount ? &Columns[column] : nullptr;
}

QString translated(const char *text)
{
    return QCoreApplication::translate("ArticleList", text);
}

} // namespace

ArticleTableModel::ArticleTableModel(ArticleListModel &articles, ArticleListController *paging,
                                     QObject *parent)
    : QAbstractTableModel(parent)
    , m_articles(articles)
    , m_paging(paging)
{
    // The list re-sorts on every insert, so rows move as a whole.
    connect(&m_articles, &ArticleListModel::arrangedObjectsAboutToChange, this,
            &ArticleTableModel::beginResetModel);
    connect(&m_articles, &ArticleListModel::arrangedObjectsChanged, this,
            &ArticleTableModel::endResetModel);
    // Only the changed row is repainted, across all columns; a row at or past rowCount is ignored
    // rather than handed to index().
    connect(&m_articles, &ArticleListModel::articleFlagsChanged, this, [this](qsizetype row) {
        if (row < rowCount())
            emit dataChanged(index(int(row), 0), index(int(row), ColumnCount - 1));
    });
}

// Reads the list model directly, so every call sees whatever arrangement the list holds at that
// moment.
ArticlePtr ArticleTableModel::articleAt(int row) const
{
    return m_articles.arrangedObjectAt(row);
}

QString ArticleTableModel::columnIdentifier(int column)
{
    const ColumnInfo *info = infoFor(column);
    return info ? QString::fromLatin1(info->identifier) : QString();
}

// Linear search with an exact, case-sensitive match, so "ArticleTabUnread" gives -1.
int ArticleTableModel::columnForIdentifier(const QString &identifier)
{
    for (int column = 0; column < ColumnCount; ++column) {
        if (identifier == QLatin1String(Columns[column].identifier))
            return column;
    }
    return -1;
}

// Only the Title column's display text depends on these flags, so a change repaints that column
// alone; an unchanged layout or an empty table emits nothing.
void ArticleTableModel::setTitleLayout(bool is3col, bool showAuthor, bool showSubscr)
{
    if (m_is3col == is3col && m_showAuthor == showAuthor && m_showSubscr == showSubscr)
        return;
    m_is3col = is3col;
    m_showAuthor = showAuthor;
    m_showSubscr = showSubscr;
    if (rowCount() > 0)
        emit dataChanged(index(0, Title), index(rowCount() - 1, Title), { Qt::DisplayRole });
}

// Example: in the three-column layout with both shown, author "Jo" and feed "News" give "Title\nJo
// - News"; a null or one-character author gives "Title\nNews". With only showAuthor, an empty
// author still adds the newline.
QString ArticleTableModel::titleCellText(const Article &article, bool is3col, bool showAuthor,
                                         bool showSubscr)
{
    const QString title = article.title();
    if (!is3col)
        return title;
    if (showAuthor && showSubscr) {
        const QString author = article.author();
        if (!author.isNull() && author.size() >= 2)
            return QStringLiteral("%1\n%2 - %3").arg(title, author, article.feed());
        return QStringLiteral("%1\n%2").arg(title, article.feed());
    }
    if (showAuthor)
        return QStringLiteral("%1\n%2").arg(title, article.author());
    if (showSubscr)
        return QStringLiteral("%1\n%2").arg(title, article.feed());
    return title;
}

// Looks up by identifier, so callers outside the model can name a column by its stored string. An
// unknown identifier, a text column (null imageName) and an unset flag all give an empty cell.
ArticleTableModel::StateCell ArticleTableModel::stateCell(const QString &columnIdentifier,
                                                          bool flag)
{
    const ColumnInfo *info = infoFor(columnForIdentifier(columnIdentifier));
    if (!flag || !info || !info->imageName)
        return {};
    return { QString::fromLatin1(info->imageName), translated(info->stateText) };
}

QString ArticleTableModel::headerImageName(const QString &columnIdentifier)
{
    const ColumnInfo *info = infoFor(columnForIdentifier(columnIdentifier));
    return info && info->headerImage ? QString::fromLatin1(info->headerImage) : QString();
}

// Columns past Enclosures have no flag and read as false.
bool ArticleTableModel::flagOf(const Article &article, int column)
{
    switch (column) {
    case Unread:
        return article.unread();
    case Starred:
        return article.favored();
    case Shared:
        return article.shared();
    case Liked:
        return article.like();
    case Enclosures:
        return article.hasEnclosures();
    default:
        return false;
    }
}

int ArticleTableModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_articles.count());
}

int ArticleTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

Qt::ItemFlags ArticleTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid())
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QVariant ArticleTableModel::data(const QModelIndex &index, int role) const
{
    // An invalid index, or a row for which the list returns a null article, yields an empty value
    // for every role.
    const ArticlePtr article = index.isValid() ? articleAt(index.row()) : ArticlePtr();
    if (!article)
        return {};
    const int column = index.column();
    // Relies on the enum putting every state column before Title.
    if (column <= Enclosures) {
        // A state cell's text is its translated name only when the flag is set, so an unset flag
        // shows neither image nor text.
        const StateCell cell = stateCell(columnIdentifier(column), flagOf(*article, column));
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
        case Qt::AccessibleTextRole:
            return cell.text;
        case Qt::DecorationRole:
            return cell.imageName.isEmpty() ? QVariant()
                                            : QVariant(ReadingImages::pixmap(cell.imageName));
        default:
            return {};
        }
    }
    // The tooltip asks cellText with ToolTipRole, so the title's tooltip is the bare title without
    // the layout's second line.
    if (role == Qt::ToolTipRole)
        return PlainText::toolTip(cellText(*article, column, role).toString());
    if (role != Qt::DisplayRole)
        return {};
    return cellText(*article, column, role);
}

QVariant ArticleTableModel::cellText(const Article &article, int column, int role) const
{
    switch (column) {
    case Title:
        return role == Qt::DisplayRole
            ? titleCellText(article, m_is3col, m_showAuthor, m_showSubscr)
            : article.title();
    case Date:
        // Converted to local time, then formatted in the default locale's short form.
        return QLocale().toString(article.published().toLocalTime(), QLocale::ShortFormat);
    case Author:
        return article.author();
    case Subscription:
        return article.feed();
    default:
        return {};
    }
}

// Vertical headers and out-of-range sections fall back to the base class. State columns show only
// their image, with the translated name as tooltip and accessible text; text columns show only
// their title.
QVariant ArticleTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const ColumnInfo *info = orientation == Qt::Horizontal ? infoFor(section) : nullptr;
    if (!info)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (info->headerImage) {
        if (role == Qt::DecorationRole)
            return ReadingImages::pixmap(QString::fromLatin1(info->headerImage));
        if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
            return translated(info->stateText);
        return {};
    }
    if (role == Qt::DisplayRole)
        return translated(info->title);
    return {};
}

// False without a paging controller, so Qt then never calls fetchMore.
bool ArticleTableModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_paging && m_paging->canLoadMoreItems();
}

void ArticleTableModel::fetchMore(const QModelIndex &parent)
{
    // Qt asks while the last row meets the viewport: the moment the last row
    // is about to be drawn.
    if (!parent.isValid() && m_paging)
        m_paging->loadMoreItemsIfNeeded();
}

} // namespace tavik
