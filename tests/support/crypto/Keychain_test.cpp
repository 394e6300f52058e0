#include "support/crypto/Keychain.h"
#include "support/crypto/MemoryKeychainBackend.h"

#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <vector>

using namespace tavik;

namespace {

class MemoryKeychain : public testing::Test
{
protected:
    std::shared_ptr<MemoryKeychainBackend> m_store = std::make_shared<MemoryKeychainBackend>();
    Keychain m_keychain { m_store };
    const QString m_service = Keychain::serviceName();
};

struct AddCase
{
    const char *name;
    std::optional<QString> stored;
    QString added;
    bool replace;
    QString expectedPassword;
    qint32 expectedStatus;
    int expectedWrites;
};

const AddCase addCases[] = {
    { "newItem", std::nullopt, "pw1", true, "pw1", errSecSuccess, 1 },
    { "newItemWithoutReplace", std::nullopt, "pw1", false, "pw1", errSecSuccess, 1 },
    { "samePasswordLeavesItemAlone", "pw1", "pw1", true, "pw1", errSecSuccess, 0 },
    { "differentPasswordUpdatesItem", "pw1", "pw2", true, "pw2", errSecSuccess, 1 },
    { "withoutReplaceKeepsItemAndReportsDuplicate", "pw1", "pw2", false, "pw1", errSecDuplicateItem,
      0 },
    { "emptyPasswordIsStored", std::nullopt, "", true, "", errSecSuccess, 1 },
};

} // namespace

TEST_F(MemoryKeychain, addGenericPasswordFollowsTheReplaceRule)
{
    for (const AddCase &c : addCases) {
        SCOPED_TRACE(c.name);
        auto store = std::make_shared<MemoryKeychainBackend>();
        Keychain keychain(store);
        if (c.stored)
            store->write(m_service, QStringLiteral("OAuth"), *c.stored);
        const int writesBefore = store->writeCount();

        keychain.addGenericPassword(c.added, m_service, QStringLiteral("OAuth"), c.replace);

        EXPECT_EQ(keychain.error(), c.expectedStatus);
        EXPECT_EQ(store->writeCount() - writesBefore, c.expectedWrites);
        const QString password
            = keychain.passwordForGenericService(m_service, QStringLiteral("OAuth"));
        EXPECT_FALSE(password.isNull());
        EXPECT_EQ(password, c.expectedPassword);
    }
}

TEST_F(MemoryKeychain, itemsAreFoundByServiceAndAccount)
{
    m_keychain.addGenericPassword(QStringLiteral("a"), m_service, QStringLiteral("diigo_x"), true);
    m_keychain.addGenericPassword(QStringLiteral("b"), m_service, QStringLiteral("diigo_y"), true);
    m_keychain.addGenericPassword(QStringLiteral("c"), QStringLiteral("Other"),
                                  QStringLiteral("diigo_x"), true);

    EXPECT_EQ(m_keychain.passwordForGenericService(m_service, QStringLiteral("diigo_x")), "a");
    EXPECT_EQ(m_keychain.passwordForGenericService(m_service, QStringLiteral("diigo_y")), "b");
    EXPECT_EQ(
        m_keychain.passwordForGenericService(QStringLiteral("Other"), QStringLiteral("diigo_x")),
        "c");
}

TEST_F(MemoryKeychain, missingItemReadsAsNullWithNotFoundStatus)
{
    const QString password
        = m_keychain.passwordForGenericService(m_service, QStringLiteral("nobody"));
    EXPECT_TRUE(password.isNull());
    EXPECT_EQ(m_keychain.error(), errSecItemNotFound);
}

TEST_F(MemoryKeychain, deletingRemovesTheItemAndAMissingOneIsSilent)
{
    m_keychain.addGenericPassword(QStringLiteral("pw"), m_service, QStringLiteral("OAuth"), true);
    m_keychain.deletePasswordForGenericService(m_service, QStringLiteral("OAuth"));
    EXPECT_EQ(m_keychain.error(), errSecSuccess);
    EXPECT_TRUE(m_keychain.passwordForGenericService(m_service, QStringLiteral("OAuth")).isNull());

    m_keychain.deletePasswordForGenericService(m_service, QStringLiteral("OAuth"));
    EXPECT_EQ(m_keychain.error(), errSecItemNotFound);
}

TEST_F(MemoryKeychain, workerThreadsKeepTheirOwnItems)
{
    constexpr int threadCount = 8;
    std::vector<std::thread> threads;
    std::vector<QString> readBack(threadCount);
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([this, i, &readBack] {
            const QString account = QStringLiteral("twit_%1").arg(i);
            for (int round = 0; round < 50; ++round)
                m_keychain.addGenericPassword(QStringLiteral("pw%1-%2").arg(i).arg(round),
                                              m_service, account, true);
            readBack[i] = m_keychain.passwordForGenericService(m_service, account);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int i = 0; i < threadCount; ++i)
        EXPECT_EQ(readBack[i], QStringLiteral("pw%1-49").arg(i));
}

TEST(DefaultKeychain, isOneSharedInstanceThatCanUseMemory)
{
    Keychain::useMemoryBackend(true);
    Keychain *keychain = Keychain::defaultKeychain();
    ASSERT_NE(keychain, nullptr);
    EXPECT_EQ(keychain, Keychain::defaultKeychain());

    std::thread worker([] {
        Keychain::defaultKeychain()->addGenericPassword(
            QStringLiteral("token"), Keychain::serviceName(), QStringLiteral("OAuth"), true);
    });
    worker.join();
    EXPECT_EQ(keychain->passwordForGenericService(Keychain::serviceName(), QStringLiteral("OAuth")),
              "token");

    // A fresh memory store starts empty.
    Keychain::useMemoryBackend(true);
    EXPECT_TRUE(
        keychain->passwordForGenericService(Keychain::serviceName(), QStringLiteral("OAuth"))
            .isNull());
}
