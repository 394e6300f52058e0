#pragma once

#include "reading/DownloadItem.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>

namespace tavik {

// The downloads window's rows: one column ("listColumn"), one row per item
// of the list as it was at the last reload; a row's text and icon follow
// its item as it changes.
class DownloadListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DownloadListModel(QObject *parent = nullptr);

    // The row's two lines: the file's name, then its size or progress; the
    // name alone for items that are neither downloading nor done.
    static QString rowText(const DownloadItem &item);

    void reload(const QList<DownloadItemPtr> &items);
    void refreshRow(int row);
    // The row of `item` among the reloaded rows; -1 when none.
    int rowOf(const DownloadItemPtr &item) const;
    DownloadItemPtr itemAt(int row) const;
    const QList<DownloadItemPtr> &items() const { return m_items; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    static constexpr int IconSize = 32;

private:
    // The file type's icon, 32 × 32; null when the desktop has none.
    QPixmap image(const DownloadItem &item) const;

    QList<DownloadItemPtr> m_items;
    mutable QHash<QString, QPixmap> m_iconsBySuffix;
};

} // namespace tavik
