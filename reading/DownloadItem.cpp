/*
 * Saves a download row as a two-field list, restores it, and formats the row's size line.
 * fromArchived accepts only a list of a string and a non-negative number, and restores it as a
 * Done item. sizeText uses the expected size, while it is known, to choose one unit for both
 * numbers; otherwise it formats the received size alone.
 */
#include "reading/DownloadItem.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QVariantList>

namespace tavik {

namespace {

constexpr qint64 KB = 1024;
constexpr qint64 MB = 1048576;

QString tr(const char *text)
{
    return QCoreApplication::translate("DownloadWindow", text);
}

QString number(qint64 bytes, qint64 unit)
{
    // One decimal place. Example: 1572864 bytes in MB gives "1.5".
    return QString::number(double(bytes) / double(unit), 'f', 1);
}

} // namespace

QVariant DownloadItem::archived() const
{
    return QVariantList { m_filename, m_fileSize };
}

std::shared_ptr<DownloadItem> DownloadItem::fromArchived(const QVariant &entry)
{
    if (entry.typeId() != QMetaType::QVariantList)
        return nullptr;
    const QVariantList fields = entry.toList();
    if (fields.size() != 2 || fields.at(0).typeId() != QMetaType::QString)
        return nullptr;
    bool isNumber = false;
    const qint64 size = fields.at(1).toLongLong(&isNumber);
    // A string such as "12" would convert with toLongLong, so the type is checked to require a
    // real number.
    if (!isNumber || fields.at(1).typeId() == QMetaType::QString || size < 0)
        return nullptr;
    auto item = std::make_shared<DownloadItem>();
    item->setFilename(fields.at(0).toString());
    item->setSize(size);
    item->setState(Done);
    return item;
}

QString DownloadItem::sizeText() const
{
    if (m_state != Downloading && m_state != Done)
        return QString();
    // An expected size of -1 means the length is unknown, so only the received size is shown.
    if (m_state == Downloading && m_expectedSize != -1) {
        // Both numbers share the unit chosen by the expected size, and the comparison is strict: 3
        // MB expected with 524288 bytes received gives "0.5 of 3.0 MB", and exactly 1 MB expected
        // falls to KB.
        if (m_expectedSize > MB)
            return tr("%1 of %2 MB").arg(number(m_fileSize, MB), number(m_expectedSize, MB));
        if (m_expectedSize > KB)
            return tr("%1 of %2 KB").arg(number(m_fileSize, KB), number(m_expectedSize, KB));
        return tr("%1 of %2 bytes").arg(number(m_fileSize, 1), number(m_expectedSize, 1));
    }
    if (m_fileSize > MB)
        return tr("%1 MB").arg(number(m_fileSize, MB));
    if (m_fileSize > KB)
        return tr("%1 KB").arg(number(m_fileSize, KB));
    return tr("%1 bytes").arg(number(m_fileSize, 1));
}

QString DownloadItem::displayName() const
{
    // A path ending in "/" gives an empty name here too.
    return m_filename.isEmpty() ? QString() : QFileInfo(m_filename).fileName();
}

} // namespace tavik
