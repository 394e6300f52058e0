#include "data/archives/DataStorer.h"

#include "data/archives/AccountFolder.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/PrivateSaveFile.h"
#include "support/crypto/AES256.h"
#include "support/crypto/Base64.h"
#include "support/crypto/OfflineQueueKey.h"
#include "support/logging/DDLog.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
}

namespace tavik {

QString DataStorer::archivePath(const QString &folder, const QString &key)
{
    return folder + QLatin1Char('/') + key + QStringLiteral(".db");
}

void DataStorer::storePersistent(const QByteArray &data, const QString &key)
{
    const QString folder = AccountFolder::createdPath();
    if (folder.isNull())
        return;
    PrivateSaveFile file(archivePath(folder, key));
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
    static const QString tokenField = QStringLiteral("&T=");
    const qsizetype at = body.indexOf(tokenField);
    return at < 0 ? body : body.left(at + tokenField.size());
}

QString DataStorer::encodeQueuedText(const QString &text)
{
    const std::optional<QByteArray> cipher = AES256EncryptWithKey(text.toUtf8(), offlineQueueKey());
    if (!cipher)
        return QString();
    return base64EncodingWithLineLength(*cipher, QueueLineLength);
}

std::optional<QString> DataStorer::decodeQueuedText(const QString &stored)
{
    const std::optional<QByteArray> plain
        = AES256DecryptWithKey(dataWithBase64EncodedString(stored), offlineQueueKey());
    if (!plain)
        return std::nullopt;
    return QString::fromUtf8(*plain);
}

bool DataStorer::cacheURL(const QString &url, const QString &body)
{
    if (url.isNull() || body.isNull())
        return false;
    const qint64 timestamp = QDateTime::currentMSecsSinceEpoch();
    const QString storedURL = encodeQueuedText(url);
    const QString storedBody = encodeQueuedText(bodyWithoutToken(body));
    if (storedURL.isNull() || storedBody.isNull()) {
        DDLogError(QStringLiteral("Could not encipher a failed write for the offline queue"));
        return false;
    }
    SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral(
            "INSERT OR IGNORE INTO gReaderActionCache (url, body, timestamp) VALUES (?,?,?)"),
        { storedURL, storedBody, timestamp });
    return true;
}

} // namespace tavik
