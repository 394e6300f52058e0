#pragma once

#include "data/reader/GoogleConnector.h"
#include "data/archives/ListReplyArchive.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"
#include "support/crypto/Keychain.h"
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "tools/TestHttpServer.h"

#include <QHash>
#include <QMutex>
#include <gtest/gtest.h>

namespace tavik::test {

class MemoryReplyArchive : public ListReplyArchive
{
public:
    void storeReply(const QString &key, const QString &text) override
    {
        QMutexLocker locker(&m_mutex);
        m_replies.insert(key, text);
    }
    QString loadReply(const QString &key) override
    {
        QMutexLocker locker(&m_mutex);
        return m_replies.value(key);
    }

private:
    QMutex m_mutex;
    QHash<QString, QString> m_replies;
};

struct QueuedWrite
{
    QString url;
    QString body;
};

// A loopback reader service with scripted routes, configured as the reader,
// Atom, shortener and OAuth endpoints, and a client whose failed writes and
// list archives stay in memory. The edit token is always "tok123".
class ReaderClientTest : public testing::Test
{
protected:
    static constexpr const char *Token = "tok123";

    void SetUp() override
    {
        Keychain::useMemoryBackend(true);
        MainThread::resetQuittingForTests();
        UserDefaults &defaults = UserDefaults::standardUserDefaults();
        for (const char *key : { "googleID", "googleIDHash", "OAuth2: Tavik", "searchIn",
                                 "showonlyunread", "articlestablesortbydateasc" })
            defaults.removeObject(QString::fromLatin1(key));
        ASSERT_TRUE(m_server.start());
        const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(m_server.port());
        for (const char *name : EndpointVariables)
            qputenv(name, origin);
        m_server.route("GET", "/reader/api/0/token", TestHttpResponse::text(200, Token));
        m_connector.setWriteQueue([this](const QString &url, const QString &body) {
            QMutexLocker locker(&m_queueMutex);
            if (!m_queueAccepts)
                return false;
            m_queued.append({ url, body });
            return true;
        });
        m_connector.setWriteDelivered([](const QString &, const QString &) {});
        m_connector.setListReplyArchive(m_archive);
    }

    void TearDown() override
    {
        for (const char *name : EndpointVariables)
            qunsetenv(name);
    }

    // A signed-in client: an authorisation with an access token and no
    // e-mail, so that no account is recorded.
    std::shared_ptr<GTMOAuth2Authentication> signIn(const QString &email = QString())
    {
        auto auth = GTMOAuth2Authentication::authenticationWithServiceProvider(
            QStringLiteral("Google"), QUrl(QStringLiteral("https://accounts.example/token")),
            QStringLiteral("urn:ietf:wg:oauth:2.0:oob"), QStringLiteral("id"),
            QStringLiteral("secret"));
        auth->setAccessToken(QStringLiteral("access-1"));
        if (!email.isEmpty())
            auth->setUserEmail(email);
        m_connector.setAuthentication(auth);
        return auth;
    }

    // Every request from now on finds nobody listening.
    void takeServiceDown() { m_server.stop(); }

    QList<QueuedWrite> queued()
    {
        QMutexLocker locker(&m_queueMutex);
        return m_queued;
    }

    QString serverUrl(const QByteArray &pathAndQuery) const
    {
        return m_server.url(pathAndQuery).toString(QUrl::FullyEncoded);
    }

    static constexpr const char *EndpointVariables[] = {
        "TAVIK_ENDPOINT_READER",        "TAVIK_ENDPOINT_ATOM",         "TAVIK_ENDPOINT_SHORTENER",
        "TAVIK_ENDPOINT_OAUTHACCOUNTS", "TAVIK_ENDPOINT_ACCOUNTLOGIN",
    };

    TestHttpServer m_server;
    std::shared_ptr<MemoryReplyArchive> m_archive = std::make_shared<MemoryReplyArchive>();
    GoogleConnector m_connector;
    QMutex m_queueMutex;
    QList<QueuedWrite> m_queued;
    // Off: the queue cannot store anything (its database is locked, say).
    std::atomic<bool> m_queueAccepts { true };
};

} // namespace tavik::test
