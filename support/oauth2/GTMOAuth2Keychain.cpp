/*
 * Keeps the persisted authorisation in the default keychain, alongside a user-default flag. Saving
 * always removes the old item first and sets the flag only after the keychain reports success.
 * Removal clears the flag even when the deletion fails. Reading needs both the flag and a non-null
 * stored string.
 */
#include "support/oauth2/GTMOAuth2Keychain.h"

#include "platform/UserDefaults.h"
#include "support/crypto/Keychain.h"
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "support/oauth2/OAuth2Provider.h"

namespace tavik {

const QString GTMOAuth2Keychain::AccountName = QStringLiteral("OAuth");

QString GTMOAuth2Keychain::prefsKeyForName(const QString &keychainItemName)
{
    return QStringLiteral("OAuth2: ") + keychainItemName;
}

bool GTMOAuth2Keychain::saveAuthToKeychainForName(
    const QString &keychainItemName, const std::shared_ptr<GTMOAuth2Authentication> &auth)
{
    // Removal comes before the canAuthorize check, so saving an authentication that cannot
    // authorise still wipes the item stored before.
    removeAuthFromKeychainForName(keychainItemName);
    if (!auth || !auth->canAuthorize())
        return false;
    Keychain *keychain = Keychain::defaultKeychain();
    keychain->addGenericPassword(auth->persistenceResponseString(), keychainItemName, AccountName,
                                 true);
    if (keychain->error() != errSecSuccess)
        return false;
    UserDefaults::standardUserDefaults().setBool(prefsKeyForName(keychainItemName), true);
    return true;
}

bool GTMOAuth2Keychain::removeAuthFromKeychainForName(const QString &keychainItemName)
{
    Keychain *keychain = Keychain::defaultKeychain();
    const QString stored = keychain->passwordForGenericService(keychainItemName, AccountName);
    // A null read with errSecItemNotFound means there is nothing to remove, and the flag is left
    // as it is; any other read error still tries the deletion.
    if (stored.isNull() && keychain->error() == errSecItemNotFound)
        return true;
    keychain->deletePasswordForGenericService(keychainItemName, AccountName);
    const bool deleted = keychain->error() == errSecSuccess;
    UserDefaults::standardUserDefaults().removeObject(prefsKeyForName(keychainItemName));
    return deleted;
}

bool GTMOAuth2Keychain::authorizeFromKeychainForName(
    const QString &keychainItemName, const std::shared_ptr<GTMOAuth2Authentication> &auth)
{
    if (!auth)
        return false;
    // The token is cleared before any check, so the authentication ends without an access token
    // even when this returns false.
    auth->setAccessToken(QString());
    if (!UserDefaults::standardUserDefaults().boolForKey(prefsKeyForName(keychainItemName)))
        return false;
    const QString stored
        = Keychain::defaultKeychain()->passwordForGenericService(keychainItemName, AccountName);
    if (stored.isNull())
        return false;
    auth->setKeysForPersistenceResponseString(stored);
    return true;
}

std::shared_ptr<GTMOAuth2Authentication> GTMOAuth2Keychain::authForGoogleFromKeychainForName(
    const QString &keychainItemName, const QString &clientID, const QString &clientSecret)
{
    const std::shared_ptr<GTMOAuth2Authentication> auth
        = GTMOAuth2Authentication::authenticationWithServiceProvider(
            OAuth2Provider::ServiceProviderGoogle, OAuth2Provider::tokenURL(),
            OAuth2Provider::NativeClientRedirectURI, clientID, clientSecret);
    // The result is ignored: the caller always gets an authentication, left unfilled when no item
    // is recorded.
    authorizeFromKeychainForName(keychainItemName, auth);
    return auth;
}

} // namespace tavik
