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

QString base(const char *name)
{
    return Endpoints::baseUrl(QString::fromLatin1(name)).toString();
}

} // namespace

TEST(Endpoints, defaultsComeFromTheTable)
{
    EXPECT_EQ(base("reader"), QStringLiteral("https://www.google.com"));
    EXPECT_EQ(base("atom"), QStringLiteral("https://www.google.com"));
    EXPECT_EQ(base("shortener"), QStringLiteral("https://www.googleapis.com"));
    EXPECT_EQ(base("accountLogin"), QStringLiteral("https://www.google.com"));
    EXPECT_EQ(base("oauthAccounts"), QStringLiteral("https://accounts.google.com"));
    EXPECT_EQ(base("oauthApi"), QStringLiteral("https://www.googleapis.com"));
    EXPECT_TRUE(Endpoints::baseUrl(QStringLiteral("nonsense")).isEmpty());
    EXPECT_EQ(Endpoints::environmentVariable(QStringLiteral("oauthApi")),
              QStringLiteral("TAVIK_ENDPOINT_OAUTHAPI"));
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
        { "http://reader.example", "https://www.google.com" },
        { "http://10.0.0.1:8080", "https://www.google.com" },
        { "http://127.0.0.1.evil.example", "https://www.google.com" },
        { "ftp://127.0.0.1", "https://www.google.com" },
        { "https://user:pw@reader.example", "https://www.google.com" },
        { "not a url", "https://www.google.com" },
    };
    for (const Case &c : cases) {
        EndpointOverride reader(QStringLiteral("reader"));
        reader.setEnvironment(c.value);
        EXPECT_EQ(base("reader"), QString::fromLatin1(c.expected)) << c.value;
    }
}

TEST(Endpoints, environmentWinsOverTheUserDefaultAndARefusedOneFallsThrough)
{
    EndpointOverride reader(QStringLiteral("reader"));
    reader.setUserDefault("https://defaults.example");
    EXPECT_EQ(base("reader"), QStringLiteral("https://defaults.example"));

    reader.setEnvironment("http://127.0.0.1:7000");
    EXPECT_EQ(base("reader"), QStringLiteral("http://127.0.0.1:7000"));

    reader.setEnvironment("http://remote.example:7000");
    EXPECT_EQ(base("reader"), QStringLiteral("https://defaults.example"));
    // Other endpoints are untouched.
    EXPECT_EQ(base("atom"), QStringLiteral("https://www.google.com"));
}

TEST(Endpoints, aRefusedOverrideIsLoggedWithoutItsPassword)
{
    const auto logger = std::make_shared<CapturingLogger>();
    tavik::DDLog::addLogger(logger);
    EndpointOverride reader(QStringLiteral("reader"));
    // Each refused value is logged once per process: a fresh one each run.
    static int run = 0;
    const QByteArray value
        = "https://reader:hunter2secret@reader-" + QByteArray::number(++run) + ".example";
    reader.setEnvironment(value.constData());
    EXPECT_EQ(base("reader"), QStringLiteral("https://www.google.com"));
    tavik::DDLog::flushLog();
    tavik::DDLog::removeLogger(logger);

    const QString logged = logger->allMessages();
    EXPECT_TRUE(logged.contains(QStringLiteral("TAVIK_ENDPOINT_READER"))) << logged.toStdString();
    EXPECT_FALSE(logged.contains(QStringLiteral("hunter2secret"))) << logged.toStdString();
}

TEST(Endpoints, urlJoinsBaseAndEncodedPath)
{
    EndpointOverride reader(QStringLiteral("reader"));
    reader.setEnvironment("http://127.0.0.1:7000");
    EXPECT_EQ(Endpoints::url(QStringLiteral("reader"),
                             QStringLiteral("/reader/atom/feed%2Fx%3Fa=1?n=20&client=scroll"))
                  .toEncoded(),
              QByteArray("http://127.0.0.1:7000/reader/atom/feed%2Fx%3Fa=1?n=20&client=scroll"));
    EXPECT_EQ(Endpoints::url(QStringLiteral("shortener"), QStringLiteral("/urlshortener/v1/url"))
                  .toEncoded(),
              QByteArray("https://www.googleapis.com/urlshortener/v1/url"));
}

TEST(Endpoints, matchesComparesSchemeHostAndPort)
{
    EndpointOverride oauthApi(QStringLiteral("oauthApi"));
    oauthApi.setEnvironment("http://127.0.0.1:7001");

    struct Case
    {
        const char *url;
        bool matchesOauthApi;
        bool configured;
    };
    const Case cases[] = {
        { "http://127.0.0.1:7001/oauth2/v3/userinfo", true, true },
        { "http://127.0.0.1:7002/oauth2/v3/userinfo", false, false },
        { "https://127.0.0.1:7001/", false, false },
        { "http://localhost:7001/", false, false },
        { "https://www.googleapis.com/oauth2", false, true }, // still the shortener's
        { "https://www.google.com:443/reader", false, true },
        { "https://www.google.com.evil.example/", false, false },
        { "http://www.google.com/reader", false, false },
        { "https://enclosures.example/file.mp3", false, false },
    };
    for (const Case &c : cases) {
        const QUrl url(QString::fromLatin1(c.url));
        EXPECT_EQ(Endpoints::matches(QStringLiteral("oauthApi"), url), c.matchesOauthApi) << c.url;
        EXPECT_EQ(Endpoints::isConfiguredEndpoint(url), c.configured) << c.url;
    }
}
