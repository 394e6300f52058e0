#pragma once

#include <memory>

namespace tavik {

class EGODatabase;

// Holds the connection from "BEGIN TRANSACTION" to "COMMIT TRANSACTION", so a
// batch of one thread is never interleaved with statements of another. Nested
// scopes on one thread join the outer transaction. Keep network requests,
// main-thread waits and notification posts outside a scope: other threads
// block on the connection for as long as it lives.
class EGODatabaseTransaction
{
public:
    explicit EGODatabaseTransaction(std::shared_ptr<EGODatabase> database);
    ~EGODatabaseTransaction();
    EGODatabaseTransaction(const EGODatabaseTransaction &) = delete;
    EGODatabaseTransaction &operator=(const EGODatabaseTransaction &) = delete;

    // Commits now (the destructor otherwise does); answers whether the commit
    // succeeded. An inner scope answers YES and leaves the commit to the outer one.
    bool commit();

private:
    std::shared_ptr<EGODatabase> m_database;
    bool m_outermost = false;
    bool m_finished = false;
};

} // namespace tavik
