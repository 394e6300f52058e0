#pragma once

#include "data/EGODatabase.h"
#include "data/EGODatabaseTransaction.h"

#include <QString>
#include <QVariantList>
#include <atomic>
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
    // statements sent meanwhile wait for the new connection, and a holder of
    // the old one gets empty results and NO. A migration posts "isUpdatingDB"
    // on this thread while other threads may be waiting in sharedManager():
    // its observers must not wait for another thread (hop with
    // MainThread::post, never runSync). Called from inside a batch, it gives
    // that batch up.
    void checkAndCreateDatabase();
    // Recomputes the path from the current account and prepares the database
    // there, as checkAndCreateDatabase() does.
    void reloadDB();
    bool openDB();
    void closeDB();
    void testDB() { }

    // On the connection of the innermost transaction scope the calling
    // thread holds, else on the current connection.
    EGODatabaseResult executeQuery(const QString &sql, const QVariantList &parameters = {});
    bool executeUpdate(const QString &sql, const QVariantList &parameters = {});

    // A batch: a transaction scope on the connection this thread's
    // statements go to.
    //   auto batch = SQLiteWrapper::sharedManager().transaction();
    //   batch.executeUpdate(...);  // or sharedManager().executeUpdate(...)
    EGODatabaseTransaction transaction();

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
    std::shared_ptr<EGODatabase> connectionForThisThread() const;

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
