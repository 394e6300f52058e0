/*
 * Wraps one sqlite3 connection and serialises every call through a recursive mutex. Each execute
 * call opens the file lazily through openLocked, and takes a compiled statement from a
 * least-recently-used cache or compiles and caches it. It then binds the parameters, steps the
 * statement, and resets it through finishLocked before the lock is released. As a result, a cached
 * statement never keeps bindings into a caller's data between runs. retire() sets a flag that
 * makes openLocked refuse from then on. A cached statement that fails is dropped, so its next use
 * compiles afresh against the current schema.
 */
#include "data/store/EGODatabase.h"

#include "data/store/Utf8Text.h"
#include "platform/PrivateFiles.h"
#include "support/logging/DDLog.h"

#include <QDateTime>
#include <sqlite3.h>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
}

namespace tavik {

// Only stores the path; the file is first opened by open() or by the first statement run.
EGODatabase::EGODatabase(QString path)
    : m_databasePath(std::move(path))
{ }

EGODatabase::~EGODatabase()
{
    // close() finalises cached statements before closing the handle, so the destructor leaves no
    // compiled statement behind.
    close();
}

std::shared_ptr<EGODatabase> EGODatabase::databaseWithPath(const QString &path)
{
    return std::make_shared<EGODatabase>(path);
}

bool EGODatabase::open()
{
    std::lock_guard lock(m_executeLock);
    return openLocked();
}

bool EGODatabase::openLocked()
{
    // Checked before m_opened, so once retired no caller can reopen the file. A relaxed load
    // suffices because retire() stores the flag under this same lock.
    if (m_retired.load(std::memory_order_relaxed))
        return false;
    if (m_opened)
        return true;
    // SQLite would take an empty name as a private temporary database, where
    // writes vanish unseen; no path means there is nowhere to store.
    if (m_databasePath.isEmpty())
        return false;
    // SQLite would make a new file with the umask's permissions; the
    // database holds the account's address, reading history and queued
    // writes, so it exists as the owner's alone before SQLite sees it.
    const bool inMemory = m_databasePath == QLatin1String(":memory:");
    // ":memory:" names no file, so only real paths get prepared as private files before SQLite
    // opens them.
    if (QString error; !inMemory && !PrivateFiles::prepareFile(m_databasePath, &error)) {
        DDLogWarn(QStringLiteral("Could not open database %1").arg(error));
        return false;
    }
    const QByteArray path = m_databasePath.toUtf8();
    sqlite3 *handle = nullptr;
    const int rc = sqlite3_open(path.constData(), &handle);
    if (rc != SQLITE_OK) {
        DDLogWarn(QStringLiteral("Could not open database %1: %2")
                      .arg(m_databasePath, QString::fromUtf8(sqlite3_errstr(rc))));
        sqlite3_close(handle); // sqlite3_open hands out a handle even when it fails
        return false;
    }
    // The timeout belongs to the handle, so it is set again on each reopen after close().
    sqlite3_busy_timeout(handle, BusyTimeoutMs);
    m_handle = handle;
    m_opened = true;
    return true;
}

void EGODatabase::close()
{
    std::lock_guard lock(m_executeLock);
    closeLocked();
}

void EGODatabase::retire()
{
    std::lock_guard lock(m_executeLock);
    // The flag is set before closing and under the lock, so any statement waiting for the lock
    // sees it in openLocked and refuses instead of reopening.
    m_retired.store(true, std::memory_order_release);
    closeLocked();
}

void EGODatabase::closeLocked()
{
    // Cached statements are finalised first: sqlite3_close_v2 on a handle with live statements
    // only defers the close until they are finalised.
    finalizeCachedLocked();
    if (m_handle) {
        sqlite3_close_v2(m_handle);
        m_handle = nullptr;
    }
    // Cleared so that the next openLocked opens the file again, unless the connection is retired.
    m_opened = false;
}

sqlite3_stmt *EGODatabase::prepareLocked(const QString &sql, const QVariantList *parameters,
                                         EGODatabaseResult *result, bool *fromCache)
{
    sqlite3_stmt *statement = nullptr;
    // The cache is keyed by exact SQL text: two texts differing only in spacing are compiled and
    // cached separately.
    const auto cached = m_statementCache.find(sql);
    if (fromCache)
        *fromCache = cached != m_statementCache.end();
    if (cached != m_statementCache.end()) {
        // Bumping the shared counter marks this entry most recent. For example, entries last used
        // at 5, 9 and 12 that take a hit on the 5 become 13, 9 and 12, so the 9 is evicted next.
        cached->lastUse = ++m_statementUses;
        statement = cached->statement;
        // A hit compiles nothing, so the result reports success for the prepare step.
        if (result)
            result->setErrorCode(SQLITE_OK);
    } else {
        const QByteArray text = sql.toUtf8();
        const int rc
            = sqlite3_prepare_v2(m_handle, text.constData(), int(text.size()), &statement, nullptr);
        // The error code is read from the handle as well as rc, so the result carries SQLite's own
        // code and message.
        const int errorCode = sqlite3_errcode(m_handle);
        if (result) {
            result->setErrorCode(errorCode);
            if (errorCode != SQLITE_OK)
                result->setErrorMessage(QString::fromUtf8(sqlite3_errmsg(m_handle)));
        }
        if (rc != SQLITE_OK) {
            DDLogWarn(QStringLiteral("SQL prepare failed (%1): %2 in \"%3\"")
                          .arg(rc)
                          .arg(QString::fromUtf8(sqlite3_errmsg(m_handle)), sql.left(200)));
            // Finalising a null statement is a no-op in SQLite, so this is harmless when prepare
            // left none.
            sqlite3_finalize(statement);
            return nullptr;
        }
        if (statement) // null for text without a statement (blanks, a comment)
            cacheLocked(sql, statement);
    }
    // If binding fails, the statement stays cached. finishLocked clears any bindings already made,
    // so its next use starts clean.
    if (parameters && !bindStatement(statement, *parameters)) {
        DDLogWarn(QStringLiteral("SQL parameters do not fit (%1 given, %2 expected) in \"%3\"")
                      .arg(parameters->size())
                      .arg(sqlite3_bind_parameter_count(statement))
                      .arg(sql.left(200)));
        finishLocked(statement);
        return nullptr;
    }
    return statement;
}

int EGODatabase::finishLocked(sqlite3_stmt *statement)
{
    if (!statement)
        return SQLITE_OK;
    // sqlite3_reset returns the error of the last step, if any; executeUpdate relies on this to
    // judge success. The bindings are cleared because text and blobs were bound SQLITE_STATIC,
    // pointing into the caller's parameter list.
    const int rc = sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return rc;
}

void EGODatabase::cacheLocked(const QString &sql, sqlite3_stmt *statement)
{
    // A linear scan over at most StatementCacheSize (48) entries finds the smallest lastUse, and
    // that statement is finalised before its entry is dropped.
    if (m_statementCache.size() >= StatementCacheSize) {
        auto oldest = m_statementCache.begin();
        for (auto it = m_statementCache.begin(); it != m_statementCache.end(); ++it) {
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        }
        sqlite3_finalize(oldest->statement);
        m_statementCache.erase(oldest);
    }
    // The new entry takes the next counter value, so it starts as the most recently used.
    m_statementCache.insert(sql, CachedStatement { statement, ++m_statementUses });
}

void EGODatabase::forgetCachedLocked(const QString &sql)
{
    const auto cached = m_statementCache.find(sql);
    if (cached == m_statementCache.end())
        return;
    // Finalised before erasing, so the compiled statement is not lost unreleased.
    sqlite3_finalize(cached->statement);
    m_statementCache.erase(cached);
}

void EGODatabase::finalizeCachedLocked()
{
    // std::as_const keeps range-for over the QHash from detaching it.
    for (const CachedStatement &cached : std::as_const(m_statementCache))
        sqlite3_finalize(cached.statement);
    m_statementCache.clear();
}

void EGODatabase::recordColumns(sqlite3_stmt *statement, EGODatabaseResult *result)
{
    const int columnCount = sqlite3_column_count(statement);
    QStringList names;
    QStringList types;
    names.reserve(columnCount);
    types.reserve(columnCount);
    for (int i = 0; i < columnCount; ++i) {
        const char *name = sqlite3_column_name(statement, i);
        // An unnamed column is named by its index, and a column without a declared type (an
        // expression, say) gets an empty type string.
        names.append(name ? QString::fromUtf8(name) : QString::number(i));
        const char *type = sqlite3_column_decltype(statement, i);
        types.append(type ? QString::fromUtf8(type) : QStringLiteral(""));
    }
    result->setColumns(std::move(names), std::move(types));
}

EGODatabaseResult EGODatabase::executeQuery(const QString &sql, const QVariantList &parameters)
{
    return executeQuery(sql, parameters, nullptr);
}

EGODatabaseResult EGODatabase::executeQuery(const QString &sql, const QVariantList &parameters,
                                            bool *refusedAsRetired)
{
    // Rows are gathered while the connection is locked and moved into the returned result after
    // executeQueryRows gives it back.
    QList<EGODatabaseRow> rows;
    EGODatabaseResult result = executeQueryRows(
        sql, parameters, [&rows](const EGODatabaseRawRow &row) { rows.append(row.toRow()); },
        refusedAsRetired);
    for (EGODatabaseRow &row : rows)
        result.addRow(std::move(row));
    return result;
}

EGODatabaseResult EGODatabase::executeQueryRows(const QString &sql, const QVariantList &parameters,
                                                const EGODatabaseRowVisitor &visit,
                                                bool *refusedAsRetired)
{
    std::lock_guard lock(m_executeLock);
    EGODatabaseResult result;
    // Read under the lock and before openLocked, so it reports the same retired state that makes
    // openLocked refuse.
    if (refusedAsRetired)
        *refusedAsRetired = m_retired.load(std::memory_order_relaxed);
    // A refused or failed open leaves the result with no columns, no rows and a default error
    // code.
    if (!openLocked())
        return result;
    bool fromCache = false;
    sqlite3_stmt *statement = prepareLocked(sql, &parameters, &result, &fromCache);
    if (!statement)
        return result;

    // Columns are read after the first step: a cached statement that SQLite
    // recompiled for a changed schema ("SELECT *" after ALTER TABLE) only
    // then names the new columns.
    int rc = sqlite3_step(statement);
    if (fromCache && rc != SQLITE_ROW && rc != SQLITE_DONE) {
        // The failure may come from a schema change under the cached
        // statement; answer exactly as a fresh compile would.
        finishLocked(statement);
        forgetCachedLocked(sql);
        // Prepared again without parameters, because only the compile matters here. If the changed
        // schema no longer compiles, the result carries that compile error instead.
        statement = prepareLocked(sql, nullptr, &result, nullptr);
        if (!statement)
            return result;
        // It compiles, so the failure was the run's own, which a result does
        // not record: the columns and no rows.
        recordColumns(statement, &result);
        finishLocked(statement);
        DDLogWarn(QStringLiteral("SQL step failed (%1) in \"%2\"").arg(rc).arg(sql.left(200)));
        return result;
    }
    recordColumns(statement, &result);
    const auto columns = result.columns();
    // One raw-row object serves every step: it reads whichever row the statement currently stands
    // on, and holds columns by reference to this local.
    const EGODatabaseRawRow row(statement, columns);
    // The first step has already run, so the loop visits that row before stepping again.
    for (; rc == SQLITE_ROW; rc = sqlite3_step(statement))
        visit(row);
    // If a step fails midway, rows already handed to the visitor stay handed; the failure is only
    // logged.
    if (rc != SQLITE_DONE)
        DDLogWarn(QStringLiteral("SQL step failed (%1): %2 in \"%3\"")
                      .arg(rc)
                      .arg(QString::fromUtf8(sqlite3_errmsg(m_handle)), sql.left(200)));
    // Reset before returning, so the cached statement holds no read lock on the file.
    finishLocked(statement);
    return result;
}

bool EGODatabase::executeUpdate(const QString &sql, const QVariantList &parameters)
{
    return executeUpdate(sql, parameters, nullptr);
}

bool EGODatabase::executeUpdate(const QString &sql, const QVariantList &parameters,
                                bool *refusedAsRetired)
{
    std::lock_guard lock(m_executeLock);
    if (refusedAsRetired)
        *refusedAsRetired = m_retired.load(std::memory_order_relaxed);
    if (!openLocked())
        return false;
    bool fromCache = false;
    sqlite3_stmt *statement = prepareLocked(sql, &parameters, nullptr, &fromCache);
    if (!statement)
        return false;
    const int stepResult = sqlite3_step(statement);
    // Success is judged from the reset's code, which repeats any error the step returned.
    const bool ok = finishLocked(statement) == SQLITE_OK;
    // A cached statement may have failed for a schema change under it; the
    // next run compiles afresh.
    if (!ok && fromCache)
        forgetCachedLocked(sql);
    if (!ok)
        DDLogWarn(QStringLiteral("SQL update failed (%1): %2 in \"%3\"")
                      .arg(stepResult)
                      .arg(QString::fromUtf8(sqlite3_errmsg(m_handle)), sql.left(200)));
    return ok;
}

int EGODatabase::lastErrorCode()
{
    std::lock_guard lock(m_executeLock);
    // Without an open handle there is no error to report, so SQLITE_OK is returned.
    return m_handle ? sqlite3_errcode(m_handle) : SQLITE_OK;
}

bool EGODatabase::hadError()
{
    return lastErrorCode() != SQLITE_OK;
}

sqlite3 *EGODatabase::sqliteHandle()
{
    std::lock_guard lock(m_executeLock);
    return m_handle;
}

QString EGODatabase::lastErrorMessage()
{
    std::lock_guard lock(m_executeLock);
    // Returns a null string both when closed and when the last call succeeded.
    if (!m_handle || sqlite3_errcode(m_handle) == SQLITE_OK)
        return QString();
    return QString::fromUtf8(sqlite3_errmsg(m_handle));
}

bool EGODatabase::bindStatement(sqlite3_stmt *statement, const QVariantList &parameters)
{
    const int expected = sqlite3_bind_parameter_count(statement);
    // Counts must match exactly. For example, three values for a statement with two placeholders
    // bind nothing and fail.
    if (parameters.size() != expected)
        return false;
    for (int i = 0; i < expected; ++i) {
        // SQLite numbers parameters from 1, hence i + 1.
        if (!bindObject(parameters.at(i), i + 1, statement))
            return false;
    }
    return true;
}

bool EGODatabase::bindObject(const QVariant &value, int column, sqlite3_stmt *statement)
{
    // Text and blobs are bound without a copy: the parameter list outlives the
    // run, and the bindings are cleared before execute returns. Text goes in
    // as constData() with its length: utf16() would give a literal or
    // raw-data string a terminating NUL by detaching it in place, through
    // const, under every other thread that shares the caller's list.
    if (value.metaType() == QMetaType::fromType<Utf8Text>()) {
        // Utf8Text's bytes go in unchanged and uncopied, with their length, so no terminating NUL
        // is needed.
        const QByteArray &text = static_cast<const Utf8Text *>(value.constData())->bytes;
        return sqlite3_bind_text(statement, column, text.constData(), int(text.size()),
                                 SQLITE_STATIC)
            == SQLITE_OK;
    }
    int rc;
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        rc = sqlite3_bind_null(statement, column);
        break;
    case QMetaType::QString: {
        const auto *text = static_cast<const QString *>(value.constData());
        // A null QString binds NULL, while an empty but non-null one binds empty text.
        if (text->isNull())
            rc = sqlite3_bind_null(statement, column);
        else
            rc = sqlite3_bind_text16(statement, column, text->constData(),
                                     int(text->size() * sizeof(QChar)), SQLITE_STATIC);
        break;
    }
    case QMetaType::QByteArray: {
        const auto *data = static_cast<const QByteArray *>(value.constData());
        rc = sqlite3_bind_blob(statement, column, data->constData(), int(data->size()),
                               SQLITE_STATIC);
        break;
    }
    case QMetaType::QDateTime: {
        const auto *date = static_cast<const QDateTime *>(value.constData());
        // Milliseconds become fractional seconds; for example, 1500 ms after the epoch binds 1.5.
        // An invalid date binds NULL.
        rc = date->isValid()
            ? sqlite3_bind_double(statement, column, double(date->toMSecsSinceEpoch()) / 1000.0)
            : sqlite3_bind_null(statement, column);
        break;
    }
    case QMetaType::Bool:
        rc = sqlite3_bind_int(statement, column, value.toBool() ? 1 : 0);
        break;
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        rc = sqlite3_bind_int64(statement, column, value.toLongLong());
        break;
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong number = value.toULongLong();
        // Values above the qint64 maximum cannot be an SQLite integer and are bound as decimal
        // text. For example, 2^63 binds "9223372036854775808". SQLITE_TRANSIENT makes SQLite copy
        // the temporary bytes.
        rc = number <= qulonglong(std::numeric_limits<qint64>::max())
            ? sqlite3_bind_int64(statement, column, qint64(number))
            : sqlite3_bind_text(statement, column, QByteArray::number(number).constData(), -1,
                                SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::Float:
    case QMetaType::Double:
        rc = sqlite3_bind_double(statement, column, value.toDouble());
        break;
    default: {
        // The converted text is a local that dies at the end of this case, so SQLite must copy it
        // (SQLITE_TRANSIENT).
        const QByteArray text = value.toString().toUtf8();
        rc = sqlite3_bind_text(statement, column, text.constData(), int(text.size()),
                               SQLITE_TRANSIENT);
        break;
    }
    }
    return rc == SQLITE_OK;
}

} // namespace tavik
