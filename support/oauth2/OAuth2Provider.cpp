/*
 * Supplies the provider's endpoints and the program's client identity. The URL accessors register
 * two endpoints with Endpoints on first use and then build each URL from a registered base and a
 * fixed path, so a base changed through Endpoints moves them all. The client id and secret are
 * looked up on every call, from the environment, then user defaults, then a built-in value.
 */
#include "support/oauth2/OAuth2Provider.h"

#include "platform/UserDefaults.h"
#include "support/http/Endpoints.h"

#include <mutex>

namespace tavik {

const QString OAuth2Provider::ServiceProviderGoogle = QStringLiteral("Google");
const QString OAuth2Provider::NativeClientRedirectURI = QStringLiteral("urn:ietf:wg:oauth:2.0:oob");
const QString OAuth2Provider::ClientIDDefaultsKey = QStringLiteral("oauthClientID");
const QString OAuth2Provider::ClientSecretDefaultsKey = QStringLiteral("oauthClientSecret");
const char OAuth2Provider::ClientIDEnvironmentVariable[] = "TAVIK_OAUTH_CLIENT_ID";
const char OAuth2Provider::ClientSecretEnvironmentVariable[] = "TAVIK_OAUTH_CLIENT_SECRET";

namespace {

// The client the program was registered as, used while no setting says
// otherwise.
const char RegisteredClientID[] = "149579141795.llbn.hqyxygotepwjshxu.mcwz";
const char RegisteredClientSecret[] = "Qm7rT2kWx9Lp4Vn8Zc-aHs3J";

// Values are trimmed, so a variable set only to blanks counts as unset and the user-defaults value
// is used instead.
QString setting(const char *environmentVariable, const QString &defaultsKey, const char *fallback)
{
    const QString fromEnvironment = qEnvironmentVariable(environmentVariable).trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString fromDefaults
        = UserDefaults::standardUserDefaults().stringForKey(defaultsKey).trimmed();
    if (!fromDefaults.isEmpty())
        return fromDefaults;
    return QString::fromLatin1(fallback);
}

const QString AccountsEndpoint = QStringLiteral("oauthAccounts");
const QString ApiEndpoint = QStringLiteral("oauthApi");

QUrl endpointUrl(const QString &endpoint, const QString &path)
{
    // Registering here means no caller has to call registerEndpoints first.
    OAuth2Provider::registerEndpoints();
    return Endpoints::url(endpoint, path);
}

} // namespace

void OAuth2Provider::registerEndpoints()
{
    static std::once_flag once;
    // call_once makes concurrent first callers wait until both endpoints are registered, and
    // registers each of them just once.
    std::call_once(once, [] {
        Endpoints::registerEndpoint(
            { AccountsEndpoint, QStringLiteral("https://accounts.google.com"), false });
        // The user-info request is signed with the bearer token.
        Endpoints::registerEndpoint(
            { ApiEndpoint, QStringLiteral("https://www.googleapis.com"), true });
    });
}

// Read again on every call, so a changed setting applies to the next request.
QString OAuth2Provider::clientID()
{
    return setting(ClientIDEnvironmentVariable, ClientIDDefaultsKey, RegisteredClientID);
}

QString OAuth2Provider::clientSecret()
{
    return setting(ClientSecretEnvironmentVariable, ClientSecretDefaultsKey,
                   RegisteredClientSecret);
}

QUrl OAuth2Provider::authorizationURL()
{
    return endpointUrl(AccountsEndpoint, QStringLiteral("/o/oauth2/auth"));
}

QUrl OAuth2Provider::tokenURL()
{
    return endpointUrl(AccountsEndpoint, QStringLiteral("/o/oauth2/token"));
}

QUrl OAuth2Provider::revocationURL()
{
    return endpointUrl(AccountsEndpoint, QStringLiteral("/o/oauth2/revoke"));
}

QUrl OAuth2Provider::userInfoURL()
{
    return endpointUrl(ApiEndpoint, QStringLiteral("/oauth2/v1/userinfo"));
}

QUrl OAuth2Provider::accountsBaseURL()
{
    // Registers directly because it reads baseUrl rather than going through endpointUrl.
    registerEndpoints();
    return Endpoints::baseUrl(AccountsEndpoint);
}

QString OAuth2Provider::userInfoEmailScope()
{
    // The scopes are URL strings on the API host, so they change along with that host.
    return endpointUrl(ApiEndpoint, QStringLiteral("/auth/userinfo.email")).toString();
}

QString OAuth2Provider::userInfoProfileScope()
{
    return endpointUrl(ApiEndpoint, QStringLiteral("/auth/userinfo.profile")).toString();
}

} // namespace tavik
