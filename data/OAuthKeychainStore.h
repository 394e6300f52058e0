#pragma once

#include <QString>
#include <memory>

namespace tavik {

class GTMOAuth2Authentication;

// The account's OAuth 2.0 authorisation as the sign-in sheet leaves it in the
// keychain (service: the item name, account "OAuth", the persistence string)
// with the user default "OAuth2: <name>" saying it is there; and the
// revocation of a token at the provider.
class OAuthKeychainStore
{
public:
    OAuthKeychainStore() = delete;

    static const QString KeychainAccount; // "OAuth"

    // "OAuth2: <name>".
    static QString prefsKeyForName(const QString &name);

    // A Google authentication with the client identity, filled from the
    // keychain item when the user default says one is stored. Never null;
    // canAuthorize() tells whether anything usable was found.
    static std::shared_ptr<GTMOAuth2Authentication>
    authForGoogleFromKeychainForName(const QString &name, const QString &clientID,
                                     const QString &clientSecret);

    // Deletes the item and the user default; true when none is left.
    static bool removeAuthFromKeychainForName(const QString &name);

    // Asks the provider to revoke the token in the background (the outcome is
    // not reported), then forgets the account's tokens in `auth`.
    static void
    revokeTokenForGoogleAuthentication(const std::shared_ptr<GTMOAuth2Authentication> &auth);
};

} // namespace tavik
