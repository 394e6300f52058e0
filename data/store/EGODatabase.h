#pragma once

#include "data/store/EGODatabaseRawRow.h"
#include "data/store/EGODatabaseResult.h"

#include <QHash>
#include <QString>
#include <QVariantList>
#include <atomic>
#include <memory>
#include <mutex>

struct sqlite3;
struct sqlite3_stmt;

namespace tavik {

// The one connection to an SQLite file. Opens on demand; runs one statement at
// a time under its lock and reads the whole answer before the lock is given
// up. Parameters are bound by their kind: a null QVariant or null QString as
// NULL, QByteArray as a blob, QDateTime as seconds since 1970 (a double), bool
// as 0/1, integers as 64-bit integers, floating point as doubles, Utf8Text as
// the text it holds, anything else as its text. A connection with an empty
// path never opens: every statement answers an empty result or NO; so does a
// retired one.
class EGODatabase
{
public:
    // How long a statement waits for another connection to the same file to
    // let go before it fails with SQLITE_BUSY. Writers of other processes or
    // a connection on its way out hold the file for milliseconds; a few
    // seconds ride that out without hiding a real deadlock for long.
    static constexpr int BusyTimeoutMs = 5000;

    explicit EGODatabase(QString path);
    ~EGODatabase();
    EGODatabase(const EGODatabase &) = delete;
    EGODatabase &operator=(const EGODatabase &) = delete;

    static std::shared_ptr<EGODatabase> databaseWithPath(const QString &path);

    const QString &databasePath() const { return m_databasePath; }

    bool open();
    // A later statement opens the file again.
    void close();
    // Closes the connection for good, once the statement or batch that
    // another thread runs on it is done: every later statement answers an
    // empty result or NO instead of reopening the file behind the back of
    // the connection that replaced this one.
    void retire();
    bool isRetired() const { return m_retired.load(std::memory_order_acquire); }

    // Never fails outright: a failure is a result without rows, and for a
    // failure while preparing, a non-zero errorCode with its message.
    EGODatabaseResult executeQuery(const QString &sql, const QVariantList &parameters = {});
    // YES when the statement ran to completion without error.
    bool executeUpdate(const QString &sql, const QVariantList &parameters = {});
    // As above; `refusedAsRetired` tells whether the statement did not run at
    // all because the connection is retired, so that a caller may send it to
    // the connection that replaced this one without running it twice.
    EGODatabaseResult executeQuery(const QString &sql, const QVariantList &parameters,
                                   bool *refusedAsRetired);
    bool executeUpdate(const QString &sql, const QVariantList &parameters, bool *refusedAsRetired);
    // As executeQuery, but each row goes to `visit` as it is stepped instead
    // of into the result, which holds the columns and any error: for a reader
    // that keeps only part of each row.
    EGODatabaseResult executeQueryRows(const QString &sql, const QVariantList &parameters,
                                       const EGODatabaseRowVisitor &visit,
                                       bool *refusedAsRetired = nullptr);

    int lastErrorCode();
    bool hadError();
    QString lastErrorMessage(); // null unless hadError()
    // Only for a caller that knows no other thread closes the connection.
    sqlite3 *sqliteHandle();

private:
    friend class EGODatabaseTransaction;

    bool openLocked();
    void closeLocked();
    // Prepares (or takes from the cache) and binds the parameters unless
    // null; null on failure, the statement given up.
    sqlite3_stmt *prepareLocked(const QString &sql, const QVariantList *parameters,
                                EGODatabaseResult *result, bool *fromCache);
    static void recordColumns(sqlite3_stmt *statement, EGODatabaseResult *result);
    // Makes a used statement ready for its next run; answers the result code
    // of its last step, as finalising would.
    int finishLocked(sqlite3_stmt *statement);
    void cacheLocked(const QString &sql, sqlite3_stmt *statement);
    void forgetCachedLocked(const QString &sql);
    void finalizeCachedLocked();
    static bool bindStatement(sqlite3_stmt *statement, const QVariantList &parameters);
    static bool bindObject(const QVariant &value, int column, sqlite3_stmt *statement);

    QString m_databasePath;
    // Recursive so that a transaction scope can hold the connection while its
    // own thread runs the batch's statements.
    std::recursive_mutex m_executeLock;
    sqlite3 *m_handle = nullptr;
    bool m_opened = false;
    std::atomic<bool> m_retired { false };
    // Transaction scopes of the thread holding m_executeLock; the outermost
    // records whether its BEGIN took.
    int m_transactionDepth = 0; // guarded by m_executeLock
    bool m_transactionBegun = false; // guarded by m_executeLock

    // Compiled statements by their SQL text. The program sends the same few
    // dozen statements over and over, and compiling one (an insert into a
    // table with a dozen indexes, say) costs more than running it. Every
    // statement is reset and its bindings cleared after each run, so a
    // cached one holds no lock and points at no caller's data.
    struct CachedStatement
    {
        sqlite3_stmt *statement = nullptr;
        quint64 lastUse = 0;
    };
    static constexpr int StatementCacheSize = 48;
    QHash<QString, CachedStatement> m_statementCache; // guarded by m_executeLock
    quint64 m_statementUses = 0;
};

} // namespace tavik
