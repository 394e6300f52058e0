#include "support/crypto/Keychain.h"

#include "support/crypto/MemoryKeychainBackend.h"
#include "support/crypto/QtKeychainBackend.h"

#include <mutex>

namespace tavik {

namespace {

// Guards the shared instance's backend, which tests may swap while other
// threads hold the instance.
std::mutex &backendMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<KeychainBackend> platformBackend()
{
    if (qEnvironmentVariable("TAVIK_KEYCHAIN") == QLatin1String("memory"))
        return std::make_shared<MemoryKeychainBackend>();
    return std::make_shared<QtKeychainBackend>();
}

} // namespace

Keychain::Keychain(std::shared_ptr<KeychainBackend> backend)
    : m_backend(std::move(backend))
{ }

QString Keychain::serviceName()
{
    return QStringLiteral("Tavik");
}

Keychain *Keychain::defaultKeychain()
{
    // Never destroyed: callers on any thread may hold it until the process
    // ends.
    static Keychain *const shared = new Keychain(platformBackend());
    return shared;
}

void Keychain::useMemoryBackend(bool memory)
{
    Keychain *shared = defaultKeychain();
    std::shared_ptr<KeychainBackend> backend = memory
        ? std::make_shared<MemoryKeychainBackend>()
        : std::shared_ptr<KeychainBackend>(std::make_shared<QtKeychainBackend>());
    std::lock_guard lock(backendMutex());
    shared->m_backend = std::move(backend);
}

std::shared_ptr<KeychainBackend> Keychain::backend() const
{
    std::lock_guard lock(backendMutex());
    return m_backend;
}

void Keychain::addGenericPassword(const QString &password, const QString &service,
                                  const QString &account, bool replaceExisting)
{
    const std::shared_ptr<KeychainBackend> store = backend();
    const KeychainReadResult existing = store->read(service, account);
    if (existing.status == errSecSuccess) {
        if (!replaceExisting) {
            m_error = errSecDuplicateItem;
            return;
        }
        // Rewriting an unchanged secret would only make the secret service
        // ask the user again.
        if (existing.password == password) {
            m_error = errSecSuccess;
            return;
        }
    } else if (existing.status != errSecItemNotFound) {
        m_error = existing.status;
        return;
    }
    m_error = store->write(service, account, password);
}

void Keychain::deletePasswordForGenericService(const QString &service, const QString &account)
{
    const std::shared_ptr<KeychainBackend> store = backend();
    // Looked up first so that a missing item reads as errSecItemNotFound on
    // every backend; some secret services answer success for it.
    const KeychainReadResult existing = store->read(service, account);
    if (existing.status != errSecSuccess) {
        m_error = existing.status;
        return;
    }
    m_error = store->remove(service, account);
}

QString Keychain::passwordForGenericService(const QString &service, const QString &account)
{
    KeychainReadResult result = backend()->read(service, account);
    m_error = result.status;
    if (result.status != errSecSuccess)
        return QString();
    return result.password;
}

} // namespace tavik
