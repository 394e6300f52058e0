/*
 * Stores and reads per-key reply archives as files "<key>.db" in the account folder, and forwards
 * the queue helpers to OfflineWriteQueue. Both archive calls go through
 * AccountFolder::createdPath, so a refused or unmakeable folder turns storing into a silent no-op
 * and loading into a null array.
 */
#include "data/archives/DataStorer.h"

#include "data/archives/AccountFolder.h"
#include "data/archives/OfflineWriteQueue.h"
#include "platform/PrivateSaveFile.h"
#include "support/logging/DDLog.h"

#include <QFile>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
}

namespace tavik {

QString DataStorer::archivePath(const QString &folder, const QString &key)
{
    // Example: folder "/a" and key "allTags" give "/a/allTags.db".
    return folder + QLatin1Char('/') + key + QStringLiteral(".db");
}

void DataStorer::storePersistent(const QByteArray &data, const QString &key)
{
    const QString folder = AccountFolder::createdPath();
    if (folder.isNull())
        return;
    PrivateSaveFile file(archivePath(folder, key));
    // A short write counts as a failure, and commit runs only after the whole write, so the
    // previous archive stays in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        DDLogWarn(
            QStringLiteral("Could not store the archive %1: %2").arg(key, file.errorString()));
}

QByteArray DataStorer::loadPersistent(const QString &key)
{
    const QString folder = AccountFolder::createdPath();
    if (folder.isNull())
        return QByteArray();
    QFile file(archivePath(folder, key));
    // A missing or unreadable file gives a null array, the same as no archive.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray data = file.readAll();
    // An archive of zero bytes is still an archive: keep it apart from "none".
    if (data.isNull())
        data = QByteArray("");
    return data;
}

QString DataStorer::bodyWithoutToken(const QString &body)
{
    return OfflineWriteQueue::bodyWithoutToken(body);
}

QString DataStorer::encodeQueuedText(const QString &text)
{
    return OfflineWriteQueue::encode(text);
}

std::optional<QString> DataStorer::decodeQueuedText(const QString &stored)
{
    return OfflineWriteQueue::decode(stored);
}

bool DataStorer::cacheURL(const QString &url, const QString &body)
{
    return OfflineWriteQueue::add(url, body);
}

} // namespace tavik
