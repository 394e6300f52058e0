/*
 * Tests EGODatabaseTransaction, a scope object that runs statements in one transaction on an
 * EGODatabase connection. A scope created while a plain-SQL transaction is already open does not
 * own it: commit answers false, and the open transaction is neither committed nor rolled back. A
 * failed COMMIT rolls the batch back and leaves no transaction open. Nested scopes join the outer
 * one, a null connection answers empty results and false, and each thread tracks its own innermost
 * scope. A second connection waits for a batch on the first to end instead of failing.
 */
#include "data/store/EGODatabase.h"
#include "data/store/EGODatabaseTransaction.h"
#include "tests/data/ScratchDatabase.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace tavik;

namespace {

class TransactionTest : public test::ScratchDatabaseTest
{
protected:
    TransactionTest()
        : ScratchDatabaseTest(QStringLiteral("CREATE TABLE t (name VARCHAR)"))
    { }

    // The name is pasted between quotes unescaped, so callers pass plain names with no quote
    // characters.
    static QString insertName(const char *name)
    {
        return QStringLiteral("INSERT INTO t (name) VALUES ('%1')").arg(QLatin1String(name));
    }
};

} // namespace

TEST_F(TransactionTest, scopeThatCouldNotBeginLeavesTheOpenTransactionAlone)
{
    // Half of a batch someone began with plain statements.
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("BEGIN TRANSACTION")));
    ASSERT_TRUE(db->executeUpdate(insertName("theirs")));
    {
        // BEGIN is already open, so this scope cannot begin a transaction of its own.
        EGODatabaseTransaction batch(db);
        EXPECT_TRUE(batch.executeUpdate(insertName("mine")));
        EXPECT_FALSE(batch.commit());
        // A repeated commit answers false again and changes nothing.
        EXPECT_FALSE(batch.commit());
    }
    // Still their transaction, not committed by the scope: it can be taken back.
    EXPECT_TRUE(db->executeUpdate(QStringLiteral("ROLLBACK TRANSACTION")));
    // Empty names show "theirs" and "mine" were both undone by that ROLLBACK, so the scope neither
    // committed nor ended the transaction.
    EXPECT_EQ(names(), QString());
}

TEST_F(TransactionTest, failedCommitRollsTheBatchBackAndLeavesNoTransactionOpen)
{
    // A deferred foreign key is checked only by COMMIT.
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("PRAGMA foreign_keys = ON")));
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("CREATE TABLE parent (id INTEGER PRIMARY KEY)")));
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("CREATE TABLE child (parent INTEGER REFERENCES "
                                                 "parent(id) DEFERRABLE INITIALLY DEFERRED)")));
    {
        EGODatabaseTransaction batch(db);
        EXPECT_TRUE(batch.executeUpdate(insertName("lost")));
        // No parent row 7 exists; the deferred key lets the insert pass and makes COMMIT fail.
        EXPECT_TRUE(batch.executeUpdate(QStringLiteral("INSERT INTO child VALUES (7)")));
        EXPECT_FALSE(batch.commit());
    }
    // The "lost" row is gone, so the failed commit rolled the batch back; the BEGIN that follows
    // succeeds only because no transaction is still open.
    EXPECT_EQ(names(), QString());
    EXPECT_TRUE(db->executeUpdate(QStringLiteral("BEGIN TRANSACTION")));
    EXPECT_TRUE(db->executeUpdate(QStringLiteral("COMMIT TRANSACTION")));
}

TEST_F(TransactionTest, innerScopeAnswersForTheOuterTransaction)
{
    {
        EGODatabaseTransaction outer(db);
        EGODatabaseTransaction inner(db);
        // Only the outer scope began the transaction, yet the inner commit answers true.
        EXPECT_TRUE(inner.commit());
        EXPECT_TRUE(outer.commit());
    }
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("BEGIN TRANSACTION")));
    {
        EGODatabaseTransaction outer(db);
        EGODatabaseTransaction inner(db);
        // With a plain BEGIN already open, neither scope began, so both answer false and the
        // COMMIT below still finds the transaction open.
        EXPECT_FALSE(inner.commit());
        EXPECT_FALSE(outer.commit());
    }
    EXPECT_TRUE(db->executeUpdate(QStringLiteral("COMMIT TRANSACTION")));
}

TEST(TransactionOnNoConnection, doesNothingAndAnswersEmptyResultsAndNo)
{
    EGODatabaseTransaction batch(nullptr);
    // A scope over no connection still registers as the innermost one on this thread.
    EXPECT_EQ(EGODatabaseTransaction::innermostOnThisThread(), &batch);
    EXPECT_FALSE(batch.executeUpdate(QStringLiteral("CREATE TABLE x (a)")));
    EXPECT_EQ(batch.executeQuery(QStringLiteral("SELECT 1")).count(), 0);
    EXPECT_FALSE(batch.commit());
}

TEST_F(TransactionTest, scopesNestPerThread)
{
    EXPECT_EQ(EGODatabaseTransaction::innermostOnThisThread(), nullptr);
    {
        EGODatabaseTransaction outer(db);
        {
            EGODatabaseTransaction inner(db);
            EXPECT_EQ(EGODatabaseTransaction::innermostOnThisThread(), &inner);
            const EGODatabaseTransaction *elsewhere = &inner;
            // A fresh thread sees no scope at all, even while two are open here.
            std::thread([&elsewhere] {
                elsewhere = EGODatabaseTransaction::innermostOnThisThread();
            }).join();
            EXPECT_EQ(elsewhere, nullptr);
        }
        // Leaving the inner scope makes the outer one innermost again.
        EXPECT_EQ(EGODatabaseTransaction::innermostOnThisThread(), &outer);
    }
    EXPECT_EQ(EGODatabaseTransaction::innermostOnThisThread(), nullptr);
}

TEST_F(TransactionTest, secondConnectionWaitsForABatchOnTheFirstInsteadOfFailing)
{
    std::atomic<bool> inBatch { false };
    std::thread writer([&] {
        // The writer never calls commit, so ending this scope is what makes "first" and "second"
        // appear in the names checked below.
        EGODatabaseTransaction batch(db);
        batch.executeUpdate(insertName("first"));
        inBatch = true;
        // Gives the other connection time to run into the write lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        batch.executeUpdate(insertName("second"));
    });
    // Spin until the writer has begun its batch and written "first".
    while (!inBatch.load())
        std::this_thread::yield();
    EGODatabase other(path);
    EXPECT_TRUE(other.executeUpdate(insertName("other")));
    writer.join();
    // "other" comes last, so its insert waited for the batch to end rather than failing.
    EXPECT_EQ(names(), QStringLiteral("first,second,other"));
}
