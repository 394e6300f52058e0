#pragma once

#include "data/store/EGODatabaseResult.h"

#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>

namespace tavik {

class EGODatabase;

// Holds the connection from "BEGIN TRANSACTION" to "COMMIT TRANSACTION", so a
// batch of one thread is never interleaved with statements of another. Nested
// scopes of one thread on one connection join the outer transaction. Keep
// network requests, main-thread waits and notification posts outside a scope:
// other threads block on the connection for as long as it lives.
//
// Run the batch's statements through the scope (or through SQLiteWrapper,
// which sends a thread's statements to the connection of the innermost scope
// that thread holds): a statement sent to whatever connection is current
// would miss the transaction once that connection is replaced.
//
// A scope commits only a transaction it began: when BEGIN fails (a
// transaction someone opened with a plain "BEGIN TRANSACTION" is still
// running on the connection, or the connection is retired) its statements
// still run, but it leaves the other transaction alone. A scope on no
// connection does nothing, and its statements answer empty results and NO.
class EGODatabaseTransaction
{
public:
    explicit EGODatabaseTransaction(std::shared_ptr<EGODatabase> database);
    explicit EGODatabaseTransaction(std::nullptr_t)
        : EGODatabaseTransaction(std::shared_ptr<EGODatabase>())
    { }
    // A scope on the first connection `nextConnection` answers that is not
    // retired by the time the scope holds it: one retired in between is let
    // go for the next answer. Stops at no connection, or at the one just let
    // go (nothing replaces it for this thread), whose scope then does nothing.
    explicit EGODatabaseTransaction(
        const std::function<std::shared_ptr<EGODatabase>()> &nextConnection);
    ~EGODatabaseTransaction();
    EGODatabaseTransaction(const EGODatabaseTransaction &) = delete;
    EGODatabaseTransaction &operator=(const EGODatabaseTransaction &) = delete;

    // Commits now (the destructor otherwise does) and lets the connection go;
    // answers whether the batch was committed as one transaction. A failed
    // COMMIT rolls the batch back. An inner scope leaves the commit to the
    // outer one and answers whether the outer one holds a transaction.
    bool commit();

    // On the connection the scope holds, also after commit().
    EGODatabaseResult executeQuery(const QString &sql, const QVariantList &parameters = {});
    bool executeUpdate(const QString &sql, const QVariantList &parameters = {});

    const std::shared_ptr<EGODatabase> &database() const { return m_database; }

    // The innermost scope alive on the calling thread, or null.
    static const EGODatabaseTransaction *innermostOnThisThread();

private:
    // With m_database held (or null): begins the transaction if outermost.
    void begin();

    // Bounds the hunt for a live connection while reloads follow each other.
    static constexpr int MaxConnectionAttempts = 32;

    std::shared_ptr<EGODatabase> m_database;
    EGODatabaseTransaction *m_outer = nullptr; // the scope this one is nested in
    bool m_outermost = false;
    bool m_finished = false;
    bool m_committed = false;
};

} // namespace tavik
