#include "platform/UserDefaults.h"
#include "support/http/Endpoints.h"
#include "support/logging/DDLog.h"
#include "support/logging/DDLogMessage.h"
#include "support/logging/DDLogger.h"

#include <QMutex>
#include <gtest/gtest.h>

using tavik::Endpoints;
using tavik::UserDefaults;

namespace {

// Sets the overrides of one endpoint for the length of a test.
class EndpointOverride
{
public:
    explicit EndpointOverride(const QString &name)
        : m_variable(Endpoints::environmentVariable(name).toLatin1())
        , m_key(Endpoints::userDefaultsKey(name))
    { }
    ~EndpointOverride()
    {
        qunsetenv(m_variable.constData());
        UserDefaults::standardUserDefaults().removeObject(m_key);
    }
    void setEnvironment(const char *value) { qputenv(m_variable.constData(), value); }
    void setUserDefault(const char *value)
    {
        UserDefaults::standardUserDefaults().setString(m_key, QString::fromLatin1(value));
    }

private:
    QByteArray m_variable;
    QString m_key;
};

// Keeps every message logged while it is installed.
class CapturingLogger : public tavik::DDLogger
{
public:
    void logMessage(const tavik::DDLogMessage &message) override
    {
        QMutexLocker locker(&m_mutex);
        m_messages.append(message.logMsg());
    }
    QString allMessages() const
    {
        QMutexLocker locker(&m_mutex);
        return m_messages.join(QLatin1Char('\n'));
    }

private:
    mutable QMutex m_mutex;
    QStringList m_messages;
};

// The endpoints of an imaginary subsystem: a signed service with an
// unsigned stream on the same host, and a signed API and an unsigned login
// on hosts of their own.
void registerTestEndpoints()
{
    Endpoints::registerEndpoint(
        { QStringLiteral("service"), QStringLiteral("https://service.example"), true });
    Endpoints::registerEndpoint(
        { QStringLiteral("stream"), QStringLiteral("https://service.example/ignored"), false });
    Endpoints::registerEndpoint(
        { QStringLiteral("api"), QStringLiteral("https://api.example"), true });
    Endpoints::registerEndpoint(
        { QStringLiteral("login"), QStringLiteral("https://login.example:8443"), false });
}

QString base(const char *name)
{
    registerTestEndpoints();
    return Endpoints::baseUrl(QString::fromLatin1(name)).toString();
}

} // namespace

TEST(Endpoints, defaultsAreWhatTheirOwnerRegistered)
{
    EXPECT_EQ(base("service"), QStringLiteral("https://service.example"));
    EXPECT_EQ(base("stream"), QStringLiteral("https://service.example"));
    EXPECT_EQ(base("login"), QStringLiteral("https://login.example:8443"));
    EXPECT_TRUE(Endpoints::baseUrl(QStringLiteral("nonsense")).isEmpty());
    EXPECT_EQ(Endpoints::environmentVariable(QStringLiteral("oauthApi")),
              QStringLiteral("TAVIK_ENDPOINT_OAUTHAPI"));

    // Registering a name again replaces it in its place.
    Endpoints::registerEndpoint(
        { QStringLiteral("api"), QStringLiteral("https://api2.example"), false });
    EXPECT_EQ(Endpoints::baseUrl(QStringLiteral("api")).toString(),
              QStringLiteral("https://api2.example"));
    EXPECT_FALSE(Endpoints::isSignedEndpoint(QUrl(QStringLiteral("https://api2.example/x"))));
    QStringList names;
    for (const Endpoints::Definition &definition : Endpoints::definitions())
        names.append(definition.name);
    EXPECT_EQ(names, QStringList({ "service", "stream", "api", "login" }));
}

TEST(Endpoints, overridesAcceptHttpsAnywhereAndHttpOnlyOnLoopback)
{
    struct Case
    {
        const char *value;
        const char *expected;
    };
    const Case cases[] = {
        { "http://127.0.0.1:8080", "http://127.0.0.1:8080" },
        { "http://127.3.4.5:9", "http://127.3.4.5:9" },
        { "http://localhost:8080/ignored/path?q=1", "http://localhost:8080" },
        { "http://[::1]:8080", "http://[::1]:8080" },
        { "https://reader.example:8443", "https://reader.example:8443" },
        // Refused: the default stays.
        { "http://reader.example", "https://service.example" },
        { "http://10.0.0.1:8080", "https://service.example" },
        { "http://127.0.0.1.evil.example", "https://service.example" },
        { "ftp://127.0.0.1", "https://service.example" },
        { "https://user:pw@reader.example", "https://service.example" },
        { "not a url", "https://service.example" },
    };
    for (const Case &c : cases) {
        EndpointOverride service(QStringLiteral("service"));
        service.setEnvironment(c.value);
        EXPECT_EQ(base("service"), QString::fromLatin1(c.expected)) << c.value;
    }
}

TEST(Endpoints, environmentWinsOverTheUserDefaultAndARefusedOneFallsThrough)
{
    EndpointOverride service(QStringLiteral("service"));
    service.setUserDefault("https://defaults.example");
    EXPECT_EQ(base("service"), QStringLiteral("https://defaults.example"));

    service.setEnvironment("http://127.0.0.1:7000");
    EXPECT_EQ(base("service"), QStringLiteral("http://127.0.0.1:7000"));

    service.setEnvironment("http://remote.example:7000");
    EXPECT_EQ(base("service"), QStringLiteral("https://defaults.example"));
    // Other endpoints are untouched, even on the same host.
    EXPECT_EQ(base("stream"), QStringLiteral("https://service.example"));
}

TEST(Endpoints, aRefusedOverrideIsLoggedWithoutItsPassword)
{
    const auto logger = std::make_shared<CapturingLogger>();
    tavik::DDLog::addLogger(logger);
    EndpointOverride service(QStringLiteral("service"));
    // Each refused value is logged once per process: a fresh one each run.
    static int run = 0;
    const QByteArray value
        = "https://reader:hunter2secret@reader-" + QByteArray::number(++run) + ".example";
    service.setEnvironment(value.constData());
    EXPECT_EQ(base("service"), QStringLiteral("https://service.example"));
    tavik::DDLog::flushLog();
    tavik::DDLog::removeLogger(logger);

    const QString logged = logger->allMessages();
    EXPECT_TRUE(logged.contains(QStringLiteral("TAVIK_ENDPOINT_SERVICE"))) << logged.toStdString();
    EXPECT_FALSE(logged.contains(QStringLiteral("hunter2secret"))) << logged.toStdString();
}

TEST(Endpoints, urlJoinsBaseAndEncodedPath)
{
    registerTestEndpoints();
    EndpointOverride service(QStringLiteral("service"));
    service.setEnvironment("http://127.0.0.1:7000");
    EXPECT_EQ(Endpoints::url(QStringLiteral("service"),
                             QStringLiteral("/reader/atom/feed%2Fx%3Fa=1?n=20&client=scroll"))
                  .toEncoded(),
              QByteArray("http://127.0.0.1:7000/reader/atom/feed%2Fx%3Fa=1?n=20&client=scroll"));
    EXPECT_EQ(
        Endpoints::url(QStringLiteral("api"), QStringLiteral("/urlshortener/v1/url")).toEncoded(),
        QByteArray("https://api.example/urlshortener/v1/url"));
    EXPECT_TRUE(Endpoints::url(QStringLiteral("unregistered"), QStringLiteral("/x")).isEmpty());
}

TEST(Endpoints, matchesComparesSchemeHostAndPortAndKnowsWhichAreSigned)
{
    registerTestEndpoints();
    EndpointOverride api(QStringLiteral("api"));
    api.setEnvironment("http://127.0.0.1:7001");

    struct Case
    {
        const char *url;
        bool matchesApi;
        bool configured;
        bool isSigned;
    };
    const Case cases[] = {
        { "http://127.0.0.1:7001/oauth2/v3/userinfo", true, true, true },
        { "http://127.0.0.1:7002/oauth2/v3/userinfo", false, false, false },
        { "https://127.0.0.1:7001/", false, false, false },
        { "http://localhost:7001/", false, false, false },
        { "https://api.example/oauth2", false, false, false }, // overridden
        { "https://service.example:443/reader", false, true, true },
        { "https://login.example:8443/accounts", false, true, false },
        { "https://login.example/accounts", false, false, false },
        { "https://service.example.evil.example/", false, false, false },
        { "http://service.example/reader", false, false, false },
        { "https://enclosures.example/file.mp3", false, false, false },
    };
    for (const Case &c : cases) {
        const QUrl url(QString::fromLatin1(c.url));
        EXPECT_EQ(Endpoints::matches(QStringLiteral("api"), url), c.matchesApi) << c.url;
        EXPECT_EQ(Endpoints::isConfiguredEndpoint(url), c.configured) << c.url;
        EXPECT_EQ(Endpoints::isSignedEndpoint(url), c.isSigned) << c.url;
    }
}
