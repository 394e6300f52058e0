#pragma once

#include <QString>
#include <QUrl>

namespace tavik {

// The OAuth 2.0 provider as this program knows it: its endpoints (hosts
// from Endpoints "oauthAccounts" and "oauthApi", paths fixed) and the
// program's client identity.
//
// The client id and secret are settings, not constants of the code:
//   environment TAVIK_OAUTH_CLIENT_ID / TAVIK_OAUTH_CLIENT_SECRET
//   user defaults "oauthClientID" / "oauthClientSecret"
//   the program's registered client
// The first one set wins. The secret is never logged.
class OAuth2Provider
{
public:
    OAuth2Provider() = delete;

    static const QString ServiceProviderGoogle; // "Google"
    static const QString NativeClientRedirectURI; // "urn:ietf:wg:oauth:2.0:oob"

    static const QString ClientIDDefaultsKey; // "oauthClientID"
    static const QString ClientSecretDefaultsKey; // "oauthClientSecret"
    static const char ClientIDEnvironmentVariable[]; // "TAVIK_OAUTH_CLIENT_ID"
    static const char ClientSecretEnvironmentVariable[]; // "TAVIK_OAUTH_CLIENT_SECRET"

    // Registers "oauthAccounts" (authorisation, token and revocation) and
    // the signed "oauthApi" (user info) with Endpoints; once, whoever asks
    // first. Every operation below does it before building a URL.
    static void registerEndpoints();

    static QString clientID();
    static QString clientSecret();

    static QUrl authorizationURL(); // accounts host, "/o/oauth2/auth"
    static QUrl tokenURL(); // accounts host, "/o/oauth2/token"
    static QUrl revocationURL(); // accounts host, "/o/oauth2/revoke"
    static QUrl userInfoURL(); // API host, "/oauth2/v1/userinfo"

    // "scheme://host[:port]" of the accounts host: a sign-in at an
    // authorisation URL on its domain is a sign-in with this provider.
    static QUrl accountsBaseURL();
    // The scopes that let the user-info request read the e-mail address and
    // the profile, on the API host.
    static QString userInfoEmailScope(); // API host, "/auth/userinfo.email"
    static QString userInfoProfileScope(); // API host, "/auth/userinfo.profile"
};

} // namespace tavik
