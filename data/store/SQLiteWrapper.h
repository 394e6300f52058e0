#pragma once

#include "data/store/EGODatabase.h"
#include "data/store/EGODatabaseTransaction.h"

#include <QString>
#include <QVariantList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace tavik {

// The process-wide owner of the account's database "Tavik.db": computes its
// path from the current account, opens one connection, attaches the
// in-memory database memdb, creates or migrates the schema and forwards every
// statement of the program to the connection.
class SQLiteWrapper
{
public:
    // Created on first use (thread-safe), which prepares the database.
    static SQLiteWrapper &sharedManager();

    // A new connection for the current path, opened and prepared, then made
    // the current one. The old connection is retired first, once the batch
    // running on it is done, so that the two never contend for one file;
    // statements sent meanwhile through the wrapper wait for the new
    // connection and run there, and a holder of the old one gets empty
    // results and NO. A migration posts "isUpdatingDB" on this thread while
    // other threads may be waiting in sharedManager(): its observers must not
    // wait for another thread (hop with MainThread::post, never runSync).
    // Refused with a warning while the calling thread holds a batch: retiring
    // would wait for that batch, or for a reload that waits for it.
    void checkAndCreateDatabase();
    // Recomputes the path from the current account and prepares the database
    // there, as checkAndCreateDatabase() does; refused the same way.
    void reloadDB();
    bool openDB();
    void closeDB();
    void testDB() { }

    // On the connection of the innermost transaction scope the calling
    // thread holds when that is the wrapper's current connection, else on
    // the current connection; a statement the current connection refuses
    // because a reload retired it meanwhile runs on the new one.
    EGODatabaseResult executeQuery(const QString &sql, const QVariantList &parameters = {});
    bool executeUpdate(const QString &sql, const QVariantList &parameters = {});
    // A query whose rows go to `visit` as they are stepped (see
    // EGODatabase::executeQueryRows); the result holds no rows.
    EGODatabaseResult executeQueryRows(const QString &sql, const QVariantList &parameters,
                                       const EGODatabaseRowVisitor &visit);

    // A batch: a transaction scope on the connection this thread's
    // statements go to.
    //   auto batch = SQLiteWrapper::sharedManager().transaction();
    //   batch.executeUpdate(...);  // or sharedManager().executeUpdate(...)
    [[nodiscard]] EGODatabaseTransaction transaction();

    // The current connection; while a reload replaces it, the new one once
    // it is ready (on the preparing thread itself: the retired old one).
    std::shared_ptr<EGODatabase> database() const;
    QString databasePath() const;

    // The database file's name inside the account folder.
    static constexpr const char *DatabaseFileName = "Tavik.db";

    // Tests only: forgets the connection and the path, so that the next
    // sharedManager() prepares the database afresh for the then current home
    // and account, as a new process would. Statements already running finish
    // on the old connection.
    static void resetSharedManagerForTests();

private:
    SQLiteWrapper();
    static SQLiteWrapper &instance();
    void prepareOnFirstUse();
    // Recomputes m_path from the current account and logs it.
    void computePath();
    std::shared_ptr<EGODatabase> currentConnection() const;
    // The connection of the innermost scope this thread holds when it is the
    // wrapper's own, else null.
    std::shared_ptr<EGODatabase> heldConnection() const;
    // Whether the calling thread holds a batch; warns that `operation` is
    // refused if so.
    static bool refusedInsideBatch(const char *operation);
    // Retires the current connection and prepares the next one.
    void replaceConnection();
    // Runs `statement` on the current connection, and again on the next one
    // while it answers that a reload retired the connection before it ran.
    void runOnCurrentConnection(const QString &sql,
                                const std::function<bool(EGODatabase &)> &statement);

    // Bounds the retries of a statement while reloads follow each other.
    static constexpr int MaxStatementAttempts = 32;

    mutable std::mutex m_mutex; // guards m_database and m_path, not the statements
    std::shared_ptr<EGODatabase> m_database;
    QString m_path;

    // Serialises the making of connections. Recursive because an observer of
    // "isUpdatingDB" runs on the preparing thread and may call sharedManager().
    // Statements that find the current connection retired wait on it for the
    // new one.
    mutable std::recursive_mutex m_prepareMutex;
    std::atomic<bool> m_prepared { false };
    bool m_preparing = false; // guarded by m_prepareMutex
};

} // namespace tavik
