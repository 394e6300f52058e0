#pragma once

#include "data/archives/ListReplyArchive.h"
#include "data/reader/GoogleConnector.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/ThreadRegistry.h"
#include "platform/UserDefaults.h"
#include "support/crypto/Keychain.h"
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "sync/ArticleListPort.h"
#include "sync/FolderTagEntries.h"
#include "sync/ItemIds.h"
#include "sync/ShellPort.h"
#include "sync/Sidebar.h"
#include "sync/StatusPort.h"
#include "sync/SyncEngine.h"
#include "tests/common/TestSupport.h"
#include "tools/ReaderService.h"
#include "tools/SampleAccountGenerator.h"

#include <QHash>
#include <QMutex>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace tavik::test {

// The service's item routes, which the tests of a pass hold back or count.
inline const QByteArray IdsRoute = "/reader/api/0/stream/items/ids";
inline const QByteArray ContentsRoute = "/reader/api/0/stream/items/contents";

// The friends' shared items come from the contents route as well.
inline bool isFriendsItems(const TestHttpRequest &request)
{
    return request.body.contains("broadcast-friends");
}

class ManualClock final : public Clock
{
public:
    explicit ManualClock(qint64 unixSeconds)
        : m_seconds(unixSeconds)
    { }
    QDateTime now() const override
    {
        return QDateTime::fromSecsSinceEpoch(m_seconds.load(), Qt::UTC);
    }
    void set(qint64 unixSeconds) { m_seconds = unixSeconds; }
    void advance(qint64 seconds) { m_seconds += seconds; }

private:
    std::atomic<qint64> m_seconds;
};

class MemoryArchive final : public ListReplyArchive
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

struct Notice
{
    QByteArray context;
    QString title;
    QString description;
    int sequence;
};

// The shell, the article list and the status line as plain records; every
// call is checked to come on the right thread.
class FakeShell final : public ShellPort
{
public:
    bool checkIfWeHaveStoredData() override { return true; }
    void showUnreadOnIconAndTitle(int count) override
    {
        EXPECT_TRUE(MainThread::isMainThread());
        shownCounts.append(count);
    }
    void cleanImageCache() override
    {
        EXPECT_FALSE(MainThread::isMainThread());
        ++cleanedImageCache;
    }
    void checkForDefault() override { }
    void growlNotify(const QByteArray &context, const QString &title, const QString &description,
                     const QString &, int sequence) override
    {
        EXPECT_TRUE(MainThread::isMainThread());
        notices.append({ context, title, description, sequence });
    }
    bool isWindowShown() const override { return true; }
    void setLatestUnreadArticles(const QList<ArticlePtr> &articles) override
    {
        EXPECT_TRUE(MainThread::isMainThread());
        latest = articles;
    }

    QList<int> shownCounts;
    std::atomic<int> cleanedImageCache { 0 };
    QList<Notice> notices;
    QList<ArticlePtr> latest;
};

class FakeArticleList final : public ArticleListPort
{
public:
    bool hasController() const override { return true; }
    QList<ArticlePtr> content() const override { return articles; }
    ArticlePtr firstSelection() const override { return selection; }
    void removeObject(const ArticlePtr &article) override
    {
        EXPECT_TRUE(MainThread::isMainThread());
        articles.removeAll(article);
    }
    void addObjectsToArticlesArrayController(const QList<ArticlePtr> &added) override
    {
        EXPECT_TRUE(MainThread::isMainThread());
        articles += added;
    }
    void scrollToSelection() override { ++scrolled; }

    QList<ArticlePtr> articles;
    ArticlePtr selection;
    int scrolled = 0;
};

class FakeStatus final : public StatusPort
{
public:
    void applyStatusLine(const StatusLineState &state) override { last = state; }
    StatusLineState last;
};

// The stand-in service with the sample account on a free port, a signed-in
// client, a fresh account store, fake ports, the sidebar's reading-list rows
// and the engine over them.
class SyncEngineTest : public testing::Test
{
protected:
    static constexpr qint64 NowSeconds = 1700000000LL;

    void SetUp() override
    {
        Keychain::useMemoryBackend(true);
        MainThread::resetQuittingForTests();
        registerShellDefaults();
        SQLiteWrapper::resetSharedManagerForTests();
        startService();

        m_sidebar = std::make_unique<Sidebar>();
        for (const char *section : { "1", "2", "3", "4" })
            m_sidebar->addSection(QString::fromLatin1(section), QString::fromLatin1(section));
        m_sidebar->addChild(QStringLiteral("1"), SyncContext::AllUnread,
                            QStringLiteral("All unread"), {});
        m_sidebar->addChild(QStringLiteral("1"), SyncContext::ReadingList,
                            QStringLiteral("All items"), {});
        startEngine();
        m_observer = NotificationCenter::defaultCenter().addObserver(
            QString(), {}, [this](const Notification &notification) {
                QMutexLocker locker(&m_postedMutex);
                m_posted.append(notification.name);
            });
    }

    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(m_observer);
        spinUntil([this] { return m_engine->isIdle(); });
        m_engine.reset();
        m_service->stop();
        for (const char *name : EndpointVariables)
            qunsetenv(name);
        SQLiteWrapper::resetSharedManagerForTests();
    }

    // What the shell registers at start-up, and the signed-in account.
    static void registerShellDefaults()
    {
        UserDefaults &defaults = UserDefaults::standardUserDefaults();
        QVariantMap registered;
        for (const char *key :
             { "sidebaritems1", "sidebaritems11", "sidebaritems12", "sidebaritems13",
               "sidebaritems191", "sidebaritems19", "sidebaritems2", "sidebaritems3",
               "sidebaritems4", "showfeedsbelowfeedsection" })
            registered.insert(QString::fromLatin1(key), true);
        registered.insert(QStringLiteral("syncinterval"), QStringLiteral("2"));
        // As the shell registers it: three reads on their way at once.
        registered.insert(QStringLiteral("concurrentupdates"), QStringLiteral("3"));
        defaults.registerDefaults(registered);
        defaults.setObject(QStringLiteral("googleIDHash"), QStringLiteral("ACCOUNTHASH"));
        defaults.setObject(QStringLiteral("googleID"), QStringLiteral("reader@example.com"));
    }

    // A friend's share, made at `sharedUsec`, of the first item not shared
    // yet whose feed is (or is not, by `subscribed`) subscribed to; its id,
    // 0 when there is none.
    qint64 shareAnItem(qint64 sharedUsec, bool subscribed = true)
    {
        qint64 shared = 0;
        m_service->withState([&](ReaderServiceState &state) {
            ReaderAccount &account = *state.account;
            for (const SampleItem &item : account.items()) {
                if (shared == 0 && item.shares.isEmpty()
                    && account.isSubscribed(item.streamId) == subscribed)
                    shared = item.id;
            }
            if (shared != 0)
                account.item(shared)->shares.append(
                    { account.friends().first().userId, sharedUsec });
        });
        return shared;
    }

    // The account the stand-in serves.
    virtual std::unique_ptr<ReaderAccount> makeAccount()
    {
        return SampleAccountGenerator::sampleAccount(NowSeconds * 1000000);
    }

    // The sample account's feeds with `itemsPerFeed` items each.
    static std::unique_ptr<ReaderAccount> sampleAccountOf(int itemsPerFeed, int spanDays = 32)
    {
        SampleAccountGenerator::Options options;
        options.itemsPerFeed = itemsPerFeed;
        options.spanDays = spanDays;
        options.nowUsec = NowSeconds * 1000000;
        return SampleAccountGenerator::fromSeedFolder(SampleAccountGenerator::defaultSeedFolder(),
                                                      options);
    }

    void startService()
    {
        m_service = std::make_unique<ReaderService>(makeAccount());
        ASSERT_TRUE(m_service->start());
        const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(m_service->port());
        for (const char *name : EndpointVariables)
            qputenv(name, origin);
        m_connector.setListReplyArchive(m_archive);
        auto auth = GTMOAuth2Authentication::authenticationWithServiceProvider(
            QStringLiteral("Google"), QUrl(QString::fromLatin1(origin + "/o/oauth2/token")),
            QStringLiteral("urn:ietf:wg:oauth:2.0:oob"), QStringLiteral("id"),
            QStringLiteral("secret"));
        auth->setAccessToken(m_service->issueTokens().second);
        m_connector.setAuthentication(auth);
    }

    void startEngine()
    {
        m_engine = std::make_unique<SyncEngine>(m_connector, m_shell, m_list, m_status, m_clock);
        m_engine->setSidebar(m_sidebar.get());
        m_engine->registerObservers();
    }

    // A new first sync: a fresh home (so a fresh store), service, archive,
    // clock and engine.
    void startOver()
    {
        spinUntil([this] { return m_engine->isIdle(); });
        m_engine.reset();
        m_service->stop();
        resetTestHome();
        registerShellDefaults();
        SQLiteWrapper::resetSharedManagerForTests();
        m_archive = std::make_shared<MemoryArchive>();
        m_clock.set(NowSeconds);
        startService();
        startEngine();
    }

    // The tags the sidebar build names, so that the cycle lists them.
    void nameTags()
    {
        QSet<QString> tags;
        m_service->withState([&tags](ReaderServiceState &state) {
            for (const QString &label : state.account->labels()) {
                if (!state.account->isFolder(label))
                    tags.insert(state.account->labelStream(label));
            }
        });
        m_engine->state().setAllTags(tags);
    }

    // Runs a full cycle to its end, serving the main thread meanwhile.
    void runFullCycle()
    {
        ASSERT_TRUE(m_engine->cacheAllFeedsInBackground());
        ASSERT_TRUE(spinUntil([this] { return !m_engine->fullCacheCycle().isRunning(); }, 120000));
    }

    // Runs a refresh pass to its end, serving the main thread meanwhile.
    void runRefresh()
    {
        onWorker([this] { m_engine->refresh().updateUnreadCountAuthed(); });
    }

    // The stop button while the pass runs, from whatever thread notices the
    // moment.
    void pressStop()
    {
        m_engine->state().isCurrentlyLoading = true;
        m_engine->reloadButtonPressed();
    }

    // The stop pressed as `request` comes in. The request is never
    // answered: the step it is for never gets its reply, as when the stop
    // ends the request on its way.
    void stopOn(const TestHttpRequest &request, ReaderServiceState &service)
    {
        InjectedFailure unanswered;
        unanswered.times = 1;
        unanswered.matching = request.target;
        unanswered.cutMidBody = true;
        service.failures.insert(request.path, unanswered);
        pressStop();
    }

    // Runs `work` on a worker thread, serving the main thread until it ends.
    static void onWorker(const std::function<void()> &work)
    {
        std::atomic<bool> done { false };
        std::thread thread([&] {
            work();
            done = true;
        });
        spinUntil([&] { return done.load(); }, 120000);
        thread.join();
    }

    static QString postID(qint64 id) { return ItemIds::postIDFromGenericID(QString::number(id)); }

    // An item of `streamId` at the service, crawled at `crawlUsec`.
    static void addSampleItem(ReaderAccount &account, qint64 id, qint64 crawlUsec,
                              const QString &streamId)
    {
        SampleItem item;
        item.id = id;
        item.streamId = streamId;
        item.title = QStringLiteral("Item %1").arg(id);
        item.link = QStringLiteral("http://example.com/item/%1").arg(id);
        item.body = QStringLiteral("<p>An item.</p>");
        item.crawlUsec = crawlUsec;
        account.addItem(item);
    }

    // What the window does to unsubscribe: the service's unsubscribe, then
    // the store and the engine's list.
    void unsubscribeInTheWindow(const QString &streamId)
    {
        onWorker([&] { EXPECT_TRUE(m_connector.unsubscribeFromFeed(streamId)); });
        FolderTagEntries::unsubscribedFromFeedAtGoogle(streamId);
        m_engine->state().editAllSubscriptions([&](QList<SubscriptionObjectPtr> &list) {
            list.removeIf([&](const SubscriptionObjectPtr &s) { return s->idname() == streamId; });
        });
    }

    // Up to `wanted` items of subscribed feeds that the store holds, whose
    // read state may change.
    QList<qint64> storedItems(qsizetype wanted)
    {
        QList<qint64> ids;
        m_service->withState([&](ReaderServiceState &state) {
            for (const SampleItem &item : state.account->items()) {
                if (ids.size() < wanted && state.account->isSubscribed(item.streamId)
                    && !item.readStateLocked
                    && count(QStringLiteral("SELECT count(1) FROM articles WHERE postID = ?"),
                             { postID(item.id) })
                        == 1)
                    ids.append(item.id);
            }
        });
        return ids;
    }

    int posted(const QString &name)
    {
        QMutexLocker locker(&m_postedMutex);
        return int(m_posted.count(name));
    }
    void clearPosted()
    {
        QMutexLocker locker(&m_postedMutex);
        m_posted.clear();
    }

    static QString single(const QString &sql, const QVariantList &parameters = {})
    {
        const EGODatabaseResult result
            = SQLiteWrapper::sharedManager().executeQuery(sql, parameters);
        return result.count() == 0 ? QString() : result.rowAtIndex(0).stringForColumnIndex(0);
    }
    static int count(const QString &sql, const QVariantList &parameters = {})
    {
        return single(sql, parameters).toInt();
    }

    // How many of the service's items `ids` the store holds.
    static int stored(const QList<qint64> &ids)
    {
        int stored = 0;
        for (const qint64 id : ids)
            stored += count(QStringLiteral("SELECT count(1) FROM articles WHERE postID = ?"),
                            { postID(id) });
        return stored;
    }

    // Id rows whose items wait to be loaded.
    static int waiting()
    {
        return count(QStringLiteral("SELECT count(1) FROM articleIDs WHERE fetched != 1"));
    }

    // The `info` table's stamps, as "type=seconds" in type order.
    static QStringList stamps()
    {
        QStringList rows;
        for (const EGODatabaseRow &row : SQLiteWrapper::sharedManager().executeQuery(
                 QStringLiteral("SELECT type || '=' || info FROM info ORDER BY type")))
            rows.append(row.stringForColumnIndex(0));
        return rows;
    }

    QList<QByteArray> requestTargets(const QByteArray &path)
    {
        QList<QByteArray> targets;
        for (const TestHttpRequest &request : m_service->requests(path))
            targets.append(request.target);
        return targets;
    }

    static constexpr const char *EndpointVariables[] = {
        "TAVIK_ENDPOINT_READER",        "TAVIK_ENDPOINT_ATOM",         "TAVIK_ENDPOINT_SHORTENER",
        "TAVIK_ENDPOINT_OAUTHACCOUNTS", "TAVIK_ENDPOINT_ACCOUNTLOGIN",
    };

    ManualClock m_clock { NowSeconds };
    std::unique_ptr<ReaderService> m_service;
    std::shared_ptr<MemoryArchive> m_archive = std::make_shared<MemoryArchive>();
    GoogleConnector m_connector;
    FakeShell m_shell;
    FakeArticleList m_list;
    FakeStatus m_status;
    std::unique_ptr<Sidebar> m_sidebar;
    std::unique_ptr<SyncEngine> m_engine;
    NotificationCenter::ObserverToken m_observer = 0;
    QMutex m_postedMutex;
    QStringList m_posted;
};

} // namespace tavik::test
