/*
 * Keeps failed writes in the table gReaderActionCache, enciphered, for a later replay. add stores
 * the url and the token-stripped body. It also stores a key of item, flag and value, read from the
 * plain form fields, and then retires older pending rows with the same key, so only the newest
 * state is replayed. pending() hands out rows oldest first, and isPending, markDone, countRetry
 * and retire each address a row by its rowid and stored texts. A row stops being pending once it
 * is done or its retry reaches 11; removeFinished deletes such rows, and addWriteKeyColumns adds
 * and fills in the key columns on an existing table.
 */
#include "data/archives/OfflineWriteQueue.h"

#include "data/archives/OfflineQueueKey.h"
#include "data/reader/ReaderEndpoints.h"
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
#include <algorithm>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;

// Every replayable URL path must begin with this prefix, checked against the fully decoded path.
const QString ApiPathPrefix = QStringLiteral("/reader/api/0/");

// Keyless writes get flag "" rather than NULL, so addWriteKeyColumns, which fills in only NULL
// flags, never decodes them again. OR IGNORE lets the table's constraints skip a row without
// failing the statement.
bool insertRow(const QString &url, const QString &body, qint64 timestamp,
               const tavik::OfflineWriteQueue::WriteKey &key)
{
    return tavik::SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral("INSERT OR IGNORE INTO gReaderActionCache (url, body, timestamp, itemID, "
                       "flag, value) VALUES (?,?,?,?,?,?)"),
        { url, body, timestamp, key.itemID, key.isValid() ? key.flag : QStringLiteral(""),
          key.value });
}

// The rows still owed a replay: not delivered and retried fewer than 11 times. pendingCount and
// pending spell the same condition out in their own SQL.
const QString PendingCondition = QStringLiteral("done = 0 AND retry < 11");

// The states an item write sets, by stream: the articles column and the
// value that adding the stream gives it (removing gives the other one).
struct StateStream
{
    QLatin1String stream;
    QLatin1String flag;
    int valueWhenAdded;
};
// Example: adding "read" sets unread to 0 and removing it sets 1. "kept-unread" works the other
// way round, so a matching pair of the two can appear in one body and still agree.
const StateStream StateStreams[] = {
    { QLatin1String("user/-/state/com.google/read"), QLatin1String("unread"), 0 },
    { QLatin1String("user/-/state/com.google/kept-unread"), QLatin1String("unread"), 1 },
    { QLatin1String("user/-/state/com.google/starred"), QLatin1String("favored"), 1 },
    { QLatin1String("user/-/state/com.google/broadcast"), QLatin1String("shared"), 1 },
    { QLatin1String("user/-/state/com.google/like"), QLatin1String("like"), 1 },
};

// Splits a form body on "&" into name/value pairs, leaving the values percent-encoded. Empty
// pieces, pieces without "=" and pieces starting with "=" are dropped: "a=1&&=x&b" gives only (a,
// 1).
QList<std::pair<QString, QString>> formFields(const QString &body)
{
    QList<std::pair<QString, QString>> fields;
    for (const QString &piece : body.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype at = piece.indexOf(QLatin1Char('='));
        if (at > 0)
            fields.append({ piece.left(at), piece.mid(at + 1) });
    }
    return fields;
}

QString percentDecoded(const QString &value)
{
    return QUrl::fromPercentEncoding(value.toUtf8());
}

// Reads an edit-tag body as the state it sets on a single item. "i" fields collect item ids, "a"
// and "r" must name a stream from StateStreams, and other fields are ignored. Example:
// "i=tag%3A1&a=user%2F-%2Fstate%2Fcom.google%2Fread" gives item "tag:1", flag unread, value 0. An
// unknown stream, two conflicting states, or zero or several items give an empty key.
tavik::OfflineWriteQueue::WriteKey itemStateKey(const QList<std::pair<QString, QString>> &fields)
{
    tavik::OfflineWriteQueue::WriteKey key;
    QStringList items;
    for (const auto &[name, value] : fields) {
        if (name == QLatin1String("i")) {
            items.append(percentDecoded(value));
            continue;
        }
        if (name != QLatin1String("a") && name != QLatin1String("r"))
            continue;
        const QString stream = percentDecoded(value);
        const auto known
            = std::find_if(std::begin(StateStreams), std::end(StateStreams),
                           [&stream](const StateStream &s) { return s.stream == stream; });
        if (known == std::end(StateStreams))
            return {};
        // Example: removing starred gives 1 - 1 = 0.
        const int setTo
            = name == QLatin1String("a") ? known->valueWhenAdded : 1 - known->valueWhenAdded;
        // "read" added and "kept-unread" removed say the same; anything that
        // says two things is not one state.
        if (key.isValid() && (key.flag != known->flag || key.value != setTo))
            return {};
        key.flag = known->flag;
        key.value = setTo;
    }
    if (items.size() != 1 || items.first().isEmpty())
        return {};
    key.itemID = items.first();
    return key;
}

// Reads a subscription/edit body that adds or removes one label on one subscription; any field
// other than ac, s, a, r and T refuses the key. The subscription stays percent-encoded while the
// label is decoded: "ac=edit&s=feed%2F1&a=user%2F-%2Flabel%2FNews&T=" gives item "feed%2F1", flag
// "label:user/-/label/News", value 1.
tavik::OfflineWriteQueue::WriteKey labelKey(const QList<std::pair<QString, QString>> &fields)
{
    QString action;
    QStringList subscriptions;
    QStringList labels;
    int value = 0;
    for (const auto &[name, text] : fields) {
        if (name == QLatin1String("ac"))
            action = text;
        else if (name == QLatin1String("s"))
            subscriptions.append(text);
        else if (name == QLatin1String("a") || name == QLatin1String("r")) {
            labels.append(percentDecoded(text));
            value = name == QLatin1String("a") ? 1 : 0;
        } else if (name != QLatin1String("T"))
            return {};
    }
    if (action != QLatin1String("edit") || subscriptions.size() != 1 || labels.size() != 1
        || subscriptions.first().isEmpty() || labels.first().isEmpty())
        return {};
    return { subscriptions.first(), QStringLiteral("label:") + labels.first(), value };
}

} // namespace

namespace tavik {

bool OfflineWriteQueue::add(const QString &url, const QString &body)
{
    if (url.isNull() || body.isNull())
        return false;
    // Milliseconds since the epoch, which pending() orders by; rows from the same millisecond fall
    // back to rowid order.
    const qint64 timestamp = QDateTime::currentMSecsSinceEpoch();
    const QString storedURL = encode(url);
    const QString storedBody = encode(bodyWithoutToken(body));
    // The key comes from the plain text, because the stored text is enciphered; writeKey strips
    // the token itself.
    const WriteKey key = writeKey(url, body);
    // Only a redacted form of the url reaches the log.
    const QString named = redactUrlForLog(QUrl(url));
    // encode gives a null string when enciphering fails; the write is then dropped and reported.
    if (storedURL.isNull() || storedBody.isNull()) {
        DDLogError(
            QStringLiteral("Could not encipher the failed write to %1: it is lost").arg(named));
        return false;
    }
    bool queued = insertRow(storedURL, storedBody, timestamp, key);
    if (!queued) {
        // The insert has already waited out the busy time-out once; another
        // process holding the file that long may still let go within one more.
        DDLogWarn(
            QStringLiteral("Could not queue the failed write to %1; trying once more").arg(named));
        queued = insertRow(storedURL, storedBody, timestamp, key);
    }
    if (!queued) {
        DDLogError(QStringLiteral("Could not queue the failed write to %1: it is lost").arg(named));
        return false;
    }
    // Inserted first, retired after: a crash between the two leaves both
    // rows, and the replay still sends only the newer one.
    if (key.isValid())
        retireSuperseded();
    return true;
}

// count(body) skips NULL bodies, and an empty result reads as 0.
qint64 OfflineWriteQueue::pendingCount()
{
    const EGODatabaseResult result = SQLiteWrapper::sharedManager().executeQuery(QStringLiteral(
        "SELECT count(body) AS count FROM gReaderActionCache WHERE done = 0 AND retry < 11"));
    return result.count() == 0 ? 0 : result.rowAtIndex(0).longForColumn(QStringLiteral("count"));
}

// Oldest first, with rowid breaking ties between equal timestamps. Entries carry the stored, still
// enciphered url and body, which isPending and the updates below match against.
QList<OfflineWriteQueue::Entry> OfflineWriteQueue::pending()
{
    const EGODatabaseResult result = SQLiteWrapper::sharedManager().executeQuery(
        QStringLiteral("SELECT rowid AS row, url, body, retry FROM gReaderActionCache WHERE done "
                       "= 0 AND retry < 11 ORDER BY timestamp ASC, rowid ASC"));
    QList<Entry> entries;
    entries.reserve(result.count());
    for (const EGODatabaseRow &row : result)
        entries.append({ row.longForColumn(QStringLiteral("row")),
                         row.stringForColumn(QStringLiteral("url")),
                         row.stringForColumn(QStringLiteral("body")),
                         row.intForColumn(QStringLiteral("retry")) });
    return entries;
}

// Collects the label names that pending writes add, from the "a" streams of each body that
// decodes: "user/-/label/News" gives "News". Rows that fail to decode are skipped, and removals
// ("r") are not counted.
QSet<QString> OfflineWriteQueue::labelNamesAddedByPending()
{
    static const QLatin1String LabelPart("/label/");
    QSet<QString> names;
    for (const Entry &entry : pending()) {
        const std::optional<QString> body = decode(entry.body);
        if (!body)
            continue;
        for (const auto &[name, value] : formFields(*body)) {
            if (name != QLatin1String("a"))
                continue;
            const QString stream = percentDecoded(value);
            const qsizetype at = stream.indexOf(LabelPart);
            if (stream.startsWith(QLatin1String("user/")) && at > 0)
                names.insert(stream.mid(at + LabelPart.size()));
        }
    }
    return names;
}

// Rows are named by their row id and, should a clean-up have renumbered the
// table meanwhile, by their text too: a renumbered row is then left alone
// rather than another one marked.
bool OfflineWriteQueue::isPending(const Entry &entry)
{
    return SQLiteWrapper::sharedManager()
               .executeQuery(QStringLiteral("SELECT 1 FROM gReaderActionCache WHERE rowid = ? AND "
                                            "url = ? AND body = ? AND ")
                                 + PendingCondition,
                             { entry.rowID, entry.url, entry.body })
               .count()
        > 0;
}

// Matches on rowid and the stored texts, as isPending does. done = 1 takes the row out of the
// pending ones and lets removeFinished delete it.
bool OfflineWriteQueue::markDone(const Entry &entry)
{
    return SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral(
            "UPDATE gReaderActionCache SET done = 1 WHERE rowid = ? AND url = ? AND body = ?"),
        { entry.rowID, entry.url, entry.body });
}

// Writes the entry's retry plus one rather than retry + 1 in SQL, so two calls with one Entry
// count a single retry. A row at retry 10 moves to 11 and leaves the pending rows.
bool OfflineWriteQueue::countRetry(const Entry &entry)
{
    return SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral(
            "UPDATE gReaderActionCache SET retry = ? WHERE rowid = ? AND url = ? AND body = ?"),
        { entry.retry + 1, entry.rowID, entry.url, entry.body });
}

// Reads back the key columns of one row. A row that is no longer found gives an empty key, and a
// keyless row gives flag "".
OfflineWriteQueue::WriteKey OfflineWriteQueue::storedWriteKey(const Entry &entry)
{
    const EGODatabaseResult result = SQLiteWrapper::sharedManager().executeQuery(
        QStringLiteral("SELECT itemID, flag, value FROM gReaderActionCache WHERE rowid = ? AND "
                       "url = ? AND body = ?"),
        { entry.rowID, entry.url, entry.body });
    if (result.count() == 0)
        return {};
    const EGODatabaseRow row = result.rowAtIndex(0);
    return { row.stringForColumn(QStringLiteral("itemID")),
             row.stringForColumn(QStringLiteral("flag")),
             row.intForColumn(QStringLiteral("value")) };
}

// Gives a row up without marking it done, by setting retry to MaxReplays instead of counting one
// more try.
bool OfflineWriteQueue::retire(const Entry &entry)
{
    return SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral(
            "UPDATE gReaderActionCache SET retry = ? WHERE rowid = ? AND url = ? AND body = ?"),
        { MaxReplays, entry.rowID, entry.url, entry.body });
}

// Among pending keyed rows, retires each one that has a newer row (a higher rowid) with the same
// item, flag and stored url, so only the newest state per key is left. "flag != ''" also leaves
// out NULL flags, because a comparison with NULL yields NULL in SQL.
bool OfflineWriteQueue::retireSuperseded()
{
    return SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral("UPDATE gReaderActionCache SET retry = ? WHERE ") + PendingCondition
            + QStringLiteral(" AND flag != '' AND rowid < (SELECT max(newer.rowid) FROM "
                             "gReaderActionCache AS newer WHERE newer.itemID = "
                             "gReaderActionCache.itemID AND newer.flag = gReaderActionCache.flag "
                             "AND newer.url = gReaderActionCache.url)"),
        { MaxReplays });
}

// Retires every pending row with the same item, flag and stored url as the given write. Returns
// false and changes nothing when the write has no key or its url cannot be enciphered.
bool OfflineWriteQueue::retireSupersededBy(const QString &url, const QString &body)
{
    const WriteKey key = writeKey(url, body);
    const QString storedURL = encode(url);
    if (!key.isValid() || storedURL.isNull())
        return false;
    return SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral("UPDATE gReaderActionCache SET retry = ? WHERE itemID = ? AND flag = ? AND "
                       "url = ? AND ")
            + PendingCondition,
        { MaxReplays, key.itemID, key.flag, storedURL });
}

// Runs on the connection passed in rather than through sharedManager(). It deletes delivered rows
// and rows with retry 11 or more, which are exactly the rows pending() no longer returns.
void OfflineWriteQueue::removeFinished(EGODatabase &database)
{
    database.executeQuery(
        QStringLiteral("DELETE FROM gReaderActionCache WHERE done = 1 OR retry > 10"));
}

// Checks for the flag column alone before adding itemID, flag and value together.
void OfflineWriteQueue::addWriteKeyColumns(EGODatabase &database)
{
    bool hasKeyColumns = false;
    for (const EGODatabaseRow &row :
         database.executeQuery(QStringLiteral("PRAGMA table_info(gReaderActionCache)"))) {
        if (row.stringForColumn(QStringLiteral("name")) == QLatin1String("flag"))
            hasKeyColumns = true;
    }
    if (!hasKeyColumns) {
        database.executeQuery(
            QStringLiteral("ALTER TABLE gReaderActionCache ADD COLUMN itemID VARCHAR"));
        database.executeQuery(
            QStringLiteral("ALTER TABLE gReaderActionCache ADD COLUMN flag VARCHAR"));
        database.executeQuery(
            QStringLiteral("ALTER TABLE gReaderActionCache ADD COLUMN value INT DEFAULT 0"));
    }
    // Rows queued before the columns existed; "" marks a write without a key,
    // so each row is decoded once.
    for (const EGODatabaseRow &row : database.executeQuery(QStringLiteral(
             "SELECT rowid AS row, url, body FROM gReaderActionCache WHERE flag IS NULL"))) {
        const std::optional<QString> url = decode(row.stringForColumn(QStringLiteral("url")));
        const std::optional<QString> body = decode(row.stringForColumn(QStringLiteral("body")));
        // A row whose url or body cannot be decoded also gets an empty key.
        const WriteKey key = url && body ? writeKey(*url, *body) : WriteKey();
        database.executeQuery(
            QStringLiteral(
                "UPDATE gReaderActionCache SET itemID = ?, flag = ?, value = ? WHERE rowid = ?"),
            { key.itemID, key.flag.isNull() ? QStringLiteral("") : key.flag, key.value,
              row.longForColumn(QStringLiteral("row")) });
    }
}

// Only edit-tag and subscription/edit paths get a key, chosen by the end of the URL path; every
// other write is keyless and never superseded.
OfflineWriteQueue::WriteKey OfflineWriteQueue::writeKey(const QString &url, const QString &body)
{
    const QString path = QUrl(url).path();
    const QList<std::pair<QString, QString>> fields = formFields(bodyWithoutToken(body));
    if (path.endsWith(QLatin1String("/reader/api/0/edit-tag")))
        return itemStateKey(fields);
    if (path.endsWith(QLatin1String("/reader/api/0/subscription/edit")))
        return labelKey(fields);
    return {};
}

// A function-local static, initialised once even when first calls happen at the same time; the
// locking is left to the callers.
QMutex &OfflineWriteQueue::writeOrder()
{
    static QMutex mutex;
    return mutex;
}

// Accepts only a strictly valid URL that has no user info, may carry the bearer token, matches the
// Reader endpoint, and has an API path that normalising leaves unchanged. registerEndpoints runs
// on every call before the match.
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

// Cuts the body just after the first "&T=", dropping the token value and anything after it:
// "i=1&T=abc" becomes "i=1&T=". A body without "&T=" is returned whole.
QString OfflineWriteQueue::bodyWithoutToken(const QString &body)
{
    static const QString tokenField = QStringLiteral("&T=");
    const qsizetype at = body.indexOf(tokenField);
    return at < 0 ? body : body.left(at + tokenField.size());
}

// Enciphers the UTF-8 bytes with the queue key and wraps the result in Base64 lines of LineLength
// characters. Returns a null string when enciphering fails, which add treats as a lost write.
QString OfflineWriteQueue::encode(const QString &text)
{
    const std::optional<QByteArray> cipher = AES256EncryptWithKey(text.toUtf8(), offlineQueueKey());
    if (!cipher)
        return QString();
    return base64EncodingWithLineLength(*cipher, LineLength);
}

// The inverse of encode; gives nullopt when deciphering fails, and callers then skip the row or
// leave it without a key.
std::optional<QString> OfflineWriteQueue::decode(const QString &stored)
{
    const std::optional<QByteArray> plain
        = AES256DecryptWithKey(dataWithBase64EncodedString(stored), offlineQueueKey());
    if (!plain)
        return std::nullopt;
    return QString::fromUtf8(*plain);
}

} // namespace tavik
