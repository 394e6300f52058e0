/*
 * Reads and deletes an account's OAuth authorisation, kept as a keychain item plus a marker user
 * default, and revokes Google tokens. The lookup consults the marker before touching the keychain.
 * Revocation sends its request from a worker thread and clears the caller's tokens at once.
 */
#include "data/OAuthKeychainStore.h"

#include "data/ReaderLogLevel.h"
#include "platform/ThreadRegistry.h"
#include "platform/UserDefaults.h"
#include "support/crypto/Keychain.h"
#include "support/http/HttpTransport.h"
#include "support/logging/DDLog.h"
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "support/oauth2/OAuth2FormEncoding.h"
#include "support/oauth2/OAuth2Provider.h"

namespace {
// Binds the logging macros to the shared reader log level, so later level changes take effect here
// too.
std::atomic<int> &ddLogLevel = tavik::ReaderLogLevel::level();
}

namespace tavik {

const QString OAuthKeychainStore::KeychainAccount = QStringLiteral("OAuth");

QString OAuthKeychainStore::prefsKeyForName(const QString &name)
{
    return QStringLiteral("OAuth2: ") + name;
}

std::shared_ptr<GTMOAuth2Authentication>
OAuthKeychainStore::authForGoogleFromKeychainForName(const QString &name, const QString &clientID,
                                                     const QString &clientSecret)
{
    auto auth = GTMOAuth2Authentication::authenticationWithServiceProvider(
        OAuth2Provider::ServiceProviderGoogle, OAuth2Provider::tokenURL(),
        OAuth2Provider::NativeClientRedirectURI, clientID, clientSecret);
    // Starts with no access token, so the stored string is the only source of one.
    auth->setAccessToken(QString());
    // Without the marker default the keychain is not read, and the auth carries only the client
    // identity.
    if (!UserDefaults::standardUserDefaults().boolForKey(prefsKeyForName(name)))
        return auth;
    const QString stored
        = Keychain::defaultKeychain()->passwordForGenericService(name, KeychainAccount);
    if (!stored.isEmpty())
        auth->setKeysForResponseString(stored);
    return auth;
}

bool OAuthKeychainStore::removeAuthFromKeychainForName(const QString &name)
{
    Keychain *keychain = Keychain::defaultKeychain();
    // A null answer means there is no item: the call returns true at once and leaves the user
    // default as it is.
    if (keychain->passwordForGenericService(name, KeychainAccount).isNull())
        return true;
    keychain->deletePasswordForGenericService(name, KeychainAccount);
    UserDefaults::standardUserDefaults().removeObject(prefsKeyForName(name));
    // Success is judged by the keychain error after the delete; the user default is removed
    // whatever that outcome.
    return keychain->error() == errSecSuccess;
}

void OAuthKeychainStore::revokeTokenForGoogleAuthentication(
    const std::shared_ptr<GTMOAuth2Authentication> &auth)
{
    if (!auth)
        return;
    if (auth->canAuthorize() && auth->serviceProvider() == OAuth2Provider::ServiceProviderGoogle) {
        HttpRequest request;
        request.url = OAuth2Provider::revocationURL();
        request.method = QByteArrayLiteral("POST");
        request.timeoutInterval = 10;
        request.headers.set("Content-Type", "application/x-www-form-urlencoded");
        request.headers.set("User-Agent", GTMOAuth2Authentication::userAgent().toUtf8());
        // The refresh token is read here, before reset below clears it, and the whole request is
        // copied into the worker.
        request.body = "token="
            + OAuth2FormEncoding::encodedOAuthValueForString(auth->refreshToken()).toUtf8();
        // The caller goes on at once: revocation is a courtesy to the provider
        // whose failure changes nothing here.
        ThreadRegistry::instance().startWorker(QStringLiteral("revoke token"), [request] {
            const HttpResult result = HttpTransport::send(request);
            if (!result.hasReply())
                DDLogInfo(QStringLiteral("revoke token: %1").arg(result.error().description()));
        });
    }
    // Runs for every non-null auth. One that cannot authorise, or belongs to another provider, is
    // reset without any request.
    auth->reset();
}

} // namespace tavik
