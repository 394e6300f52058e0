/*
 * Checks how an authentication is saved to, loaded from and removed from the keychain under one
 * item name, together with the preference flag that marks the item as usable. Each test starts
 * with the in-memory keychain and with the flag removed. It builds a signed-in authentication with
 * signedInAuth and reads the raw stored string through stored().
 */
#include "platform/UserDefaults.h"
#include "support/crypto/Keychain.h"
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "support/oauth2/GTMOAuth2Keychain.h"
#include "support/oauth2/OAuth2Provider.h"

#include <gtest/gtest.h>

using namespace tavik;

namespace {

class SignInKeychain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Keychain::useMemoryBackend(true);
        // The standard defaults persist across tests in one process, so the flag must be cleared
        // or an earlier save would leave an item readable.
        UserDefaults::standardUserDefaults().removeObject(GTMOAuth2Keychain::prefsKeyForName(Name));
    }

    static std::shared_ptr<GTMOAuth2Authentication> signedInAuth()
    {
        auto auth = GTMOAuth2Authentication::authenticationWithServiceProvider(
            OAuth2Provider::ServiceProviderGoogle, QUrl("https://accounts.example/o/oauth2/token"),
            OAuth2Provider::NativeClientRedirectURI, "id", "secret");
        auth->setKeysForResponseDictionary({ { "access_token", "ya29" },
                                             { "refresh_token", "1/r" },
                                             { "email", "reader@example.com" },
                                             { "isVerified", "1" } });
        return auth;
    }
    static QString stored()
    {
        // Reads the string under service Name and account "OAuth"; a null QString means there is
        // no item.
        return Keychain::defaultKeychain()->passwordForGenericService(Name, "OAuth");
    }

    static inline const QString Name = QStringLiteral("Tavik");
};

TEST_F(SignInKeychain, savedAccountLoadsBackWithoutItsAccessToken)
{
    ASSERT_TRUE(GTMOAuth2Keychain::saveAuthToKeychainForName(Name, signedInAuth()));
    // The preference key is "OAuth2: " followed by the name, and a save stores the string YES
    // under it.
    EXPECT_EQ(GTMOAuth2Keychain::prefsKeyForName(Name), "OAuth2: Tavik");
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("OAuth2: Tavik"), "YES");

    const auto loaded = GTMOAuth2Keychain::authForGoogleFromKeychainForName(Name, "id", "secret");
    EXPECT_TRUE(loaded->canAuthorize());
    EXPECT_EQ(loaded->refreshToken(), "1/r");
    EXPECT_EQ(loaded->userEmail(), "reader@example.com");
    // canAuthorize holds with the refresh token alone; the access token comes back empty after
    // loading.
    EXPECT_TRUE(loaded->accessToken().isEmpty());
    EXPECT_EQ(loaded->clientID(), "id");
    EXPECT_EQ(loaded->redirectURI(), OAuth2Provider::NativeClientRedirectURI);
}

TEST_F(SignInKeychain, anItemIsReadOnlyWhileTheUserDefaultSaysSo)
{
    // The item is added directly and the preference flag is not set, so loading must refuse it.
    Keychain::defaultKeychain()->addGenericPassword("refresh_token=1%2Fstale", Name, "OAuth", true);
    const auto auth = signedInAuth();
    EXPECT_FALSE(GTMOAuth2Keychain::authorizeFromKeychainForName(Name, auth));
    // Loading always starts by forgetting the access token.
    EXPECT_TRUE(auth->accessToken().isEmpty());
    // A failed load keeps the refresh token the authentication already held; only the access token
    // was cleared.
    EXPECT_EQ(auth->refreshToken(), "1/r");
    EXPECT_FALSE(
        GTMOAuth2Keychain::authForGoogleFromKeychainForName(Name, "id", "s")->canAuthorize());
}

TEST_F(SignInKeychain, anAuthenticationThatCannotAuthorizeIsNotSavedAndClearsTheOldItem)
{
    ASSERT_TRUE(GTMOAuth2Keychain::saveAuthToKeychainForName(Name, signedInAuth()));
    auto empty = signedInAuth();
    // After reset the authentication cannot authorize, and trying to save it removes the old item
    // and the flag as well.
    empty->reset();
    EXPECT_FALSE(GTMOAuth2Keychain::saveAuthToKeychainForName(Name, empty));
    EXPECT_TRUE(stored().isNull());
    EXPECT_FALSE(UserDefaults::standardUserDefaults().objectForKey("OAuth2: Tavik").isValid());
}

TEST_F(SignInKeychain, removingNothingSucceedsAndRemovingTakesTheDefaultAlong)
{
    // Removing succeeds even when nothing is stored.
    EXPECT_TRUE(GTMOAuth2Keychain::removeAuthFromKeychainForName(Name));
    ASSERT_TRUE(GTMOAuth2Keychain::saveAuthToKeychainForName(Name, signedInAuth()));
    EXPECT_TRUE(GTMOAuth2Keychain::removeAuthFromKeychainForName(Name));
    EXPECT_TRUE(stored().isNull());
    EXPECT_FALSE(UserDefaults::standardUserDefaults().objectForKey("OAuth2: Tavik").isValid());
}

} // namespace
