#include "data/archives/OfflineWriteQueue.h"
#include "data/reader/ReaderEndpoints.h"

#include "data/archives/OfflineQueueKey.h"
#include "data/reader/ReaderRequest.h"
#include "data/store/EGODatabase.h"
#include "data/store/SQLiteWrapper.h"
#include "support/crypto/AES256.h"
#include "support/crypto/Base64.h"
#include "support/http/Endpoints.h"
#include "support/logging/DDLog.h"
#include "support/logging/Redact.h"

#include <QDateTime>
#include <QUrl>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;

const QString ApiPathPrefix = QStringLiteral("/reader/api/0/");

bool insertRow(const QString &url, const QString &body, qint64 timestamp)
{
    return tavik::SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral(
            "INSERT OR IGNORE INTO gReaderActionCache (url, body, timestamp) VALUES (?,?,?)"),
        { url, body, timestamp });
}

} // namespace

namespace tavik {

bool OfflineWriteQueue::add(const QString &url, const QString &body)
{
    if (url.isNull() || body.isNull())
        return false;
    const qint64 timestamp = QDateTime::currentMSecsSinceEpoch();
    const QString storedURL = encode(url);
    const QString storedBody = encode(bodyWithoutToken(body));
    const QString named = redactUrlForLog(QUrl(url));
    if (storedURL.isNull() || storedBody.isNull()) {
        DDLogError(
            QStringLiteral("Could not encipher the failed write to %1: it is lost").arg(named));
        return false;
    }
    if (insertRow(storedURL, storedBody, timestamp))
        return true;
    // The insert has already waited out the busy time-out once; another
    // process holding the file that long may still let go within one more.
    DDLogWarn(
        QStringLiteral("Could not queue the failed write to %1; trying once more").arg(named));
    if (insertRow(storedURL, storedBody, timestamp))
        return true;
    DDLogError(QStringLiteral("Could not queue the failed write to %1: it is lost").arg(named));
    return false;
}

qint64 OfflineWriteQueue::pendingCount()
{
    const EGODatabaseResult result = SQLiteWrapper::sharedManager().executeQuery(QStringLiteral(
        "SELECT count(body) AS count FROM gReaderActionCache WHERE done = 0 AND retry < 11"));
    return result.count() == 0 ? 0 : result.rowAtIndex(0).longForColumn(QStringLiteral("count"));
}

QList<OfflineWriteQueue::Entry> OfflineWriteQueue::pending()
{
    const EGODatabaseResult result = SQLiteWrapper::sharedManager().executeQuery(
        QStringLiteral("SELECT url, body, retry FROM gReaderActionCache WHERE done = 0 AND "
                       "retry < 11 ORDER BY timestamp ASC"));
    QList<Entry> entries;
    entries.reserve(result.count());
    for (const EGODatabaseRow &row : result)
        entries.append({ row.stringForColumn(QStringLiteral("url")),
                         row.stringForColumn(QStringLiteral("body")),
                         row.intForColumn(QStringLiteral("retry")) });
    return entries;
}

bool OfflineWriteQueue::markDone(const Entry &entry)
{
    return SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral("UPDATE gReaderActionCache SET done = 1 WHERE url = ? and body = ?"),
        { entry.url, entry.body });
}

bool OfflineWriteQueue::countRetry(const Entry &entry)
{
    return SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral("UPDATE gReaderActionCache SET retry = ? WHERE url = ? and body = ?"),
        { entry.retry + 1, entry.url, entry.body });
}

bool OfflineWriteQueue::retire(const Entry &entry)
{
    return SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral("UPDATE gReaderActionCache SET retry = ? WHERE url = ? and body = ?"),
        { MaxReplays, entry.url, entry.body });
}

void OfflineWriteQueue::removeFinished(EGODatabase &database)
{
    database.executeQuery(
        QStringLiteral("DELETE FROM gReaderActionCache WHERE done = 1 OR retry > 10"));
}

bool OfflineWriteQueue::isReplayableURL(const QString &url)
{
    ReaderEndpoints::registerEndpoints();
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || !parsed.userInfo().isEmpty()
        || !ReaderRequest::mayCarryBearerToken(parsed)
        || !Endpoints::matches(ReaderEndpoints::Reader, parsed))
        return false;
    // "/reader/api/0/../../elsewhere" must not pass as an API path.
    const QString path = parsed.path(QUrl::FullyDecoded);
    const QString normalised
        = parsed.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyDecoded);
    return path == normalised && path.startsWith(ApiPathPrefix);
}

QString OfflineWriteQueue::bodyWithoutToken(const QString &body)
{
    static const QString tokenField = QStringLiteral("&T=");
    const qsizetype at = body.indexOf(tokenField);
    return at < 0 ? body : body.left(at + tokenField.size());
}

QString OfflineWriteQueue::encode(const QString &text)
{
    const std::optional<QByteArray> cipher = AES256EncryptWithKey(text.toUtf8(), offlineQueueKey());
    if (!cipher)
        return QString();
    return base64EncodingWithLineLength(*cipher, LineLength);
}

std::optional<QString> OfflineWriteQueue::decode(const QString &stored)
{
    const std::optional<QByteArray> plain
        = AES256DecryptWithKey(dataWithBase64EncodedString(stored), offlineQueueKey());
    if (!plain)
        return std::nullopt;
    return QString::fromUtf8(*plain);
}

} // namespace tavik
