#pragma once

#include <QString>
#include <memory>

namespace tavik {

class GTMOAuth2Authentication;

// The account's authorisation kept between launches: a generic password
// (service: the item name, account "OAuth") holding the authentication's
// persistence string, and beside it the user default "OAuth2: <name>",
// which says YES while an item is stored. The item is read only when that
// default says so, so a stale item left by a failed removal is never used.
class GTMOAuth2Keychain
{
public:
    GTMOAuth2Keychain() = delete;

    static const QString AccountName; // "OAuth"

    // "OAuth2: " followed by the name.
    static QString prefsKeyForName(const QString &keychainItemName);

    // Replaces any stored item. False when the authentication cannot
    // authorise (nothing is stored then) or the keychain refuses.
    static bool saveAuthToKeychainForName(const QString &keychainItemName,
                                          const std::shared_ptr<GTMOAuth2Authentication> &auth);
    // True when there was nothing to remove; otherwise whether the deletion
    // succeeded. The user default goes with the item.
    static bool removeAuthFromKeychainForName(const QString &keychainItemName);
    // Forgets the access token, then takes the stored keys when the user
    // default says an item is stored; false when nothing was taken.
    static bool authorizeFromKeychainForName(const QString &keychainItemName,
                                             const std::shared_ptr<GTMOAuth2Authentication> &auth);
    // A new authentication for the provider with this client identity,
    // filled from the keychain when an item is recorded (canAuthorize()
    // tells whether it was).
    static std::shared_ptr<GTMOAuth2Authentication>
    authForGoogleFromKeychainForName(const QString &keychainItemName, const QString &clientID,
                                     const QString &clientSecret);
};

} // namespace tavik
