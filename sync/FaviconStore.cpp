/*
 * Keeps site icons as a property-list map from host to image bytes in one file, by default in the
 * application-support folder. read and merge take one process-wide mutex, whatever the path, so
 * merge's read, combine and rewrite cannot interleave with another store. merge answers false when
 * any step of the write fails.
 */
#include "sync/FaviconStore.h"

#include "platform/Paths.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>

namespace tavik {

namespace {

QMutex &fileMutex()
{
    // A single static mutex shared by every FaviconStore instance.
    static QMutex mutex;
    return mutex;
}

QMap<QString, QByteArray> readUnlocked(const QString &path)
{
    QMap<QString, QByteArray> icons;
    const std::optional<QVariant> document = PropertyList::readFromFile(path);
    // A missing or unreadable file reads as no icons.
    if (!document)
        return icons;
    const QVariantMap hosts = document->toMap();
    for (auto it = hosts.cbegin(); it != hosts.cend(); ++it) {
        // Entries whose value is not bytes are dropped.
        if (it.value().typeId() == QMetaType::QByteArray)
            icons.insert(it.key(), it.value().toByteArray());
    }
    return icons;
}

} // namespace

FaviconStore::FaviconStore(const QString &path)
    : m_path(path.isEmpty() ? QDir(Paths::applicationSupport()).filePath(QLatin1String(FileName))
                            : path)
{ }

QMap<QString, QByteArray> FaviconStore::read() const
{
    QMutexLocker locker(&fileMutex());
    return readUnlocked(m_path);
}

bool FaviconStore::merge(const QMap<QString, QByteArray> &icons,
                         const QMap<QString, QByteArray> &fallbacks)
{
    QMutexLocker locker(&fileMutex());
    QMap<QString, QByteArray> merged = readUnlocked(m_path);
    // A fallback fills only a host with no icon yet, while the icons below overwrite whatever is
    // there.
    for (auto it = fallbacks.cbegin(); it != fallbacks.cend(); ++it) {
        if (!merged.contains(it.key()))
            merged.insert(it.key(), it.value());
    }
    for (auto it = icons.cbegin(); it != icons.cend(); ++it)
        merged.insert(it.key(), it.value());

    QVariantMap document;
    for (auto it = merged.cbegin(); it != merged.cend(); ++it)
        document.insert(it.key(), it.value());
    const QByteArray bytes = PropertyList::write(document);
    if (bytes.isEmpty() || !Paths::makeOwnerOnlyPath(QFileInfo(m_path).absolutePath()))
        return false;
    // Which sites the user reads is the user's business alone.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // QSaveFile writes to a temporary file, and commit replaces the old file only when every byte
    // was written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.write(bytes) == bytes.size() && file.commit();
}

} // namespace tavik
