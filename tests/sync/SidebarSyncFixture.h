/*
 * Shared setup for the sidebar sync tests. SidebarSyncTest starts a ReaderService that serves the
 * sample account, points a GoogleConnector at it with an access token the service issued, and
 * gives the connector an in-memory reply archive. The engine's SyncContext is built over that
 * connector and over small port classes: TreeShell records what it is told, while NoArticleList
 * and NoStatus answer with nothing. Defaults are registered and the shared store is reset before
 * each test, and sections "1" to "4" are added. Tests build through populate, which starts the
 * sidebar build and serves the main thread until SyncState's building flag drops.
 */
#pragma once

#include "data/archives/ListReplyArchive.h"
#include "data/reader/GoogleConnector.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"
#include "support/crypto/Keychain.h"
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "sync/ArticleListPort.h"
#include "sync/Clock.h"
#include "sync/ShellPort.h"
#include "sync/Sidebar.h"
#include "sync/SidebarTreeBuilder.h"
#include "sync/StatusPort.h"
#include "sync/SyncContext.h"
#include "sync/SyncState.h"
#include "tests/common/TestSupport.h"
#include "tools/ReaderService.h"
#include "tools/SampleAccountGenerator.h"

#include <QHash>
#include <QMutex>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace tavik::test {

// Keeps list replies in a hash by key under a mutex, because the build stores and loads them from
// a worker thread. An unknown key loads as an empty string, and storing a key again replaces its
// text. The archive lives as long as the fixture, so a second build in the same test finds the
// first build's replies.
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

// Records what the sync engine tells the shell: each unread count shown, each latest-unread list,
// and how often checkForDefault ran. storedData decides what checkIfWeHaveStoredData answers; a
// test sets it false to see that nothing is built.
class TreeShell : public ShellPort
{
public:
    bool checkIfWeHaveStoredData() override { return storedData; }
    void showUnreadOnIconAndTitle(int count) override { shownUnread.append(count); }
    void cleanImageCache() override { }
    void checkForDefault() override { ++checkForDefaultCalls; }
    void growlNotify(const QByteArray &, const QString &, const QString &, const QString &,
                     int) override
    { }
    bool isWindowShown() const override { return true; }
    void setLatestUnreadArticles(const QList<ArticlePtr> &articles) override
    {
        latestUnread = articles;
        ++latestUnreadCalls;
    }

    bool storedData = true;
    QList<int> shownUnread;
    int checkForDefaultCalls = 0;
    int latestUnreadCalls = 0;
    QList<ArticlePtr> latestUnread;
};

// Reports no article controller and an empty list, and ignores every change, so the build never
// works on article rows.
class NoArticleList : public ArticleListPort
{
public:
    bool hasController() const override { return false; }
    QList<ArticlePtr> content() const override { return {}; }
    ArticlePtr firstSelection() const override { return nullptr; }
    void removeObject(const ArticlePtr &) override { }
    void addObjectsToArticlesArrayController(const QList<ArticlePtr> &) override { }
    void scrollToSelection() override { }
};

class NoStatus : public StatusPort
{
public:
    void applyStatusLine(const StatusLineState &) override { }
};

// A clock whose time moves only when a test calls set; it starts at a fixed second count in UTC.
// The mutex lets worker threads read now while the test thread sets it, and it is mutable because
// now is const.
class SteppedClock : public Clock
{
public:
    QDateTime now() const override
    {
        QMutexLocker locker(&m_mutex);
        return m_now;
    }
    void set(const QDateTime &now)
    {
        QMutexLocker locker(&m_mutex);
        m_now = now;
    }

private:
    mutable QMutex m_mutex;
    QDateTime m_now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
};

// The sample account on a loopback stand-in, a signed-in client of it whose
// list archives stay in memory, a fresh store, the sidebar's four sections
// and the engine's context over fake ports.
class SidebarSyncTest : public testing::Test
{
protected:
    // The clock's starting second count multiplied by a million; the sample account and the read
    // marks in the tests are dated with it.
    static constexpr qint64 Now = 1700000000LL * 1000000;

    void SetUp() override
    {
        Keychain::useMemoryBackend(true);
        UserDefaults &defaults = UserDefaults::standardUserDefaults();
        defaults.setString(QStringLiteral("googleIDHash"), QStringLiteral("SIDEBARTEST"));
        // Reset here and again in TearDown, so each test starts with the shared store's manager
        // reset and leaves none behind.
        SQLiteWrapper::resetSharedManagerForTests();
        QVariantMap registered;
        // These are registered as defaults rather than set, so a test's own setBool on one of
        // these keys wins. Every sidebar item switch starts on, and hidden read folders start off.
        for (const char *key :
             { "sidebaritems1", "sidebaritems11", "sidebaritems12", "sidebaritems13",
               "sidebaritems191", "sidebaritems19", "sidebaritems2", "sidebaritems3",
               "sidebaritems4", "showfeedsbelowfeedsection" })
            registered.insert(QString::fromLatin1(key), true);
        registered.insert(QStringLiteral("hidereadfolders"), false);
        defaults.registerDefaults(registered);

        m_service = std::make_unique<ReaderService>(SampleAccountGenerator::sampleAccount(Now));
        // If the service fails to start, SetUp aborts and gtest skips the test body.
        ASSERT_TRUE(m_service->start());
        // Points the reader endpoint variable at the service's root with the path stripped;
        // TearDown unsets it again.
        qputenv("TAVIK_ENDPOINT_READER", m_service->url("/").toString(QUrl::RemovePath).toUtf8());
        m_connector.setListReplyArchive(m_archive);
        auto auth = GTMOAuth2Authentication::authenticationWithServiceProvider(
            QStringLiteral("Google"), QUrl(QStringLiteral("https://accounts.example/token")),
            QStringLiteral("urn:ietf:wg:oauth:2.0:oob"), QStringLiteral("id"),
            QStringLiteral("secret"));
        // Only the second of the issued pair is used, as the access token, so the connector's
        // requests carry a token the service itself handed out.
        auth->setAccessToken(m_service->issueTokens().second);
        m_connector.setAuthentication(auth);

        // Section keys and captions are both "1" to "4". The tests read section 1 as the All Items
        // rows, 2 as the feeds, 3 as the folders and 4 as the tags.
        for (const char *key : { "1", "2", "3", "4" })
            m_sidebar.addSection(QString::fromLatin1(key), QString::fromLatin1(key));
        // The context holds only a pointer, so a test may point it at another Sidebar before
        // building again.
        m_context.sidebar = &m_sidebar;
    }

    void TearDown() override
    {
        qunsetenv("TAVIK_ENDPOINT_READER");
        SQLiteWrapper::resetSharedManagerForTests();
    }

    // Serves the main thread until the sidebar's build has put its rows in.
    void waitForTheTree()
    {
        // The limit is 60000 ms, so a build that never clears isBuildingSidebar fails the test
        // here instead of hanging it.
        ASSERT_TRUE(spinUntil([this] { return !m_state.isBuildingSidebar.load(); }, 60000));
    }
    // Takes the builder by value, starts its build, and then blocks the test until the rows are
    // in.
    void populate(SidebarTreeBuilder tree)
    {
        tree.populateOutlineContents();
        waitForTheTree();
    }

    // The reader API requests the stand-in received, by path.
    QStringList readerRequests() const
    {
        QStringList paths;
        // Keeps only paths under /reader/api/, in the order the service logged them, so token
        // requests and other traffic don't count.
        for (const TestHttpRequest &request : m_service->requests()) {
            if (request.path.startsWith("/reader/api/"))
                paths.append(QString::fromLatin1(request.path));
        }
        return paths;
    }

    // Builds a label key under the sample account's fixed user id; for example, "News" becomes
    // that prefix followed by "News".
    QString userLabel(const QString &name) const
    {
        return QStringLiteral("user/14283629154763728391/label/") + name;
    }

    QStringList childCaptions(const QString &key) const
    {
        // Captions come in the order getChildrenForNode returns the children, so tests can compare
        // them against an ordered list.
        QStringList captions;
        for (const SidebarNodePtr &child : m_sidebar.getChildrenForNode(key))
            captions.append(child->caption());
        return captions;
    }

    std::unique_ptr<ReaderService> m_service;
    // Handed to the connector in SetUp; the same archive serves every build in one test.
    std::shared_ptr<MemoryReplyArchive> m_archive = std::make_shared<MemoryReplyArchive>();
    GoogleConnector m_connector;
    SyncState m_state;
    SteppedClock m_clock;
    TreeShell m_shell;
    NoArticleList m_articleList;
    NoStatus m_status;
    // Declared after every object it refers to, so those objects are constructed first. m_sidebar
    // is declared later, which is why SetUp assigns the sidebar pointer instead of this
    // initializer doing it.
    SyncContext m_context { m_connector, m_state, m_clock, m_shell, m_articleList, m_status };
    Sidebar m_sidebar;
};

} // namespace tavik::test
