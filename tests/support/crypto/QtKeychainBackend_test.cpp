#include "support/crypto/Keychain.h"
#include "support/crypto/QtKeychainBackend.h"
#include "tests/common/PrivateBusDaemon.h"
#include "tests/common/TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>
#include <thread>

using namespace tavik;

namespace {

const QString secret = QStringLiteral("s3cret-Passw0rd");

// Every file below HOME that holds the secret in clear.
QStringList filesHoldingSecret()
{
    QStringList found;
    QDirIterator it(test::testHome(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret.toUtf8()))
            found << path;
    }
    return found;
}

// A desktop whose session bus is up but runs no wallet: the case in which
// QtKeychain would fall back to a plain settings file if allowed to. The bus
// is private to the test and can activate no services, so a developer's real
// keychain is never touched. Without dbus-daemon the bus address points at
// nothing, which must fail just as cleanly.
class UnreachableSecretService : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The session bus connection is made once per process, so the bus
        // outlives the single test.
        s_bus = new test::PrivateBusDaemon;
        QString address = s_bus->address();
        if (address.isEmpty())
            address = QStringLiteral("unix:path=") + s_bus->folder() + QStringLiteral("/no-bus");
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        // Makes QtKeychain pick the wallet, whose missing service is what
        // triggers its plaintext fallback.
        qputenv("XDG_CURRENT_DESKTOP", "KDE");
        qputenv("KDE_SESSION_VERSION", "5");
    }

    static void TearDownTestSuite() { delete s_bus; }

    static inline test::PrivateBusDaemon *s_bus = nullptr;

    // The program's own timeout, minutes long: a missing service must fail
    // at once because the bus answers for it, never by waiting the timeout out.
    std::shared_ptr<QtKeychainBackend> m_backend = std::make_shared<QtKeychainBackend>();
    Keychain m_keychain { m_backend };
};

void expectCleanFailure(Keychain &keychain, KeychainBackend &backend)
{
    const QString service = Keychain::serviceName();
    const QString account = QStringLiteral("OAuth");

    EXPECT_EQ(backend.write(service, account, secret), errSecNotAvailable);

    keychain.addGenericPassword(secret, service, account, true);
    EXPECT_EQ(keychain.error(), errSecNotAvailable);

    EXPECT_TRUE(keychain.passwordForGenericService(service, account).isNull());
    EXPECT_EQ(keychain.error(), errSecNotAvailable);

    keychain.deletePasswordForGenericService(service, account);
    EXPECT_EQ(keychain.error(), errSecNotAvailable);
}

} // namespace

TEST_F(UnreachableSecretService, callsFromTheMainThreadFailWithoutPlaintextFallback)
{
    expectCleanFailure(m_keychain, *m_backend);
    EXPECT_EQ(filesHoldingSecret(), QStringList());
}

TEST_F(UnreachableSecretService, callsFromAPlainThreadFailWithoutPlaintextFallback)
{
    std::thread worker([this] { expectCleanFailure(m_keychain, *m_backend); });
    worker.join();
    EXPECT_EQ(filesHoldingSecret(), QStringList());
}
