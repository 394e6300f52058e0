/*
 * Serves a one-column table of download items. reload swaps in a whole new list under a model
 * reset, refreshRow announces one row as changed so views redraw it, and data builds each cell on
 * demand from the item's current state. File-type icons are looked up once per lowercase suffix
 * and kept for the model's lifetime, null results included.
 */
#include "reading/ui/DownloadListModel.h"

#include <QColor>
#include <QFileInfo>
#include <QMimeDatabase>

namespace tavik {

DownloadListModel::DownloadListModel(QObject *parent)
    : QAbstractTableModel(parent)
{ }

QString DownloadListModel::rowText(const DownloadItem &item)
{
    // sizeText may be empty; the row is then the name alone, with no trailing newline.
    const QString size = item.sizeText();
    if (size.isEmpty())
        return item.displayName();
    return item.displayName() + QLatin1Char('\n') + size;
}

void DownloadListModel::reload(const QList<DownloadItemPtr> &items)
{
    beginResetModel();
    m_items = items;
    endResetModel();
}

void DownloadListModel::refreshRow(int row)
{
    if (row < 0 || row >= m_items.size())
        return;
    // The model has only column 0, so one index covers the whole row.
    emit dataChanged(index(row, 0), index(row, 0));
}

int DownloadListModel::rowOf(const DownloadItemPtr &item) const
{
    // A null item answers -1 without searching the list.
    return item ? int(m_items.indexOf(item)) : -1;
}

DownloadItemPtr DownloadListModel::itemAt(int row) const
{
    // Out-of-range rows, including -1 from an invalid index, give null, which data turns into an
    // empty QVariant.
    return row >= 0 && row < m_items.size() ? m_items.at(row) : nullptr;
}

int DownloadListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

int DownloadListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant DownloadListModel::data(const QModelIndex &index, int role) const
{
    const DownloadItemPtr item = itemAt(index.row());
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return rowText(*item);
    case Qt::DecorationRole: {
        const QPixmap icon = image(*item);
        // A null icon is answered as an empty QVariant, so views see no decoration at all.
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    case Qt::ForegroundRole:
        return QColor(Qt::darkGray);
    default:
        return {};
    }
}

QPixmap DownloadListModel::image(const DownloadItem &item) const
{
    if (item.filename().isEmpty())
        return {};
    // Keyed by lowercase suffix, so "a.PDF" and "b.pdf" share one entry; a name without a suffix
    // uses the empty key.
    const QString suffix = QFileInfo(item.filename()).suffix().toLower();
    const auto cached = m_iconsBySuffix.constFind(suffix);
    if (cached != m_iconsBySuffix.constEnd())
        return *cached;
    // By the name alone: the file may not exist yet, and its contents are
    // the network's.
    const QMimeType type
        = QMimeDatabase().mimeTypeForFile(item.filename(), QMimeDatabase::MatchExtension);
    // Tries the type's own icon name first, then its generic family icon.
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    const QPixmap image = icon.isNull() ? QPixmap() : icon.pixmap(IconSize, IconSize);
    // Cached even when null, so a suffix the theme lacks is not looked up again.
    m_iconsBySuffix.insert(suffix, image);
    return image;
}

} // namespace tavik
