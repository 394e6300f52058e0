// The first sync of a large account (200 feeds x 50 items) from the stand-in
// service on loopback into a fresh store, beside its floor measured in the
// same run (bench/SyncFloor.h: the cycle's own requests replayed one at a
// time on the bare transport, their replies parsed by the bare libraries, a
// raw sqlite3 insert of the same `articles` and `articleIDs` rows). Then 100
// new items and one refresh pass, with a floor of its own. Each pass prints
// the articles it stored and fails the run unless they are the items the
// stand-in listed for its requests. --latency-ms delays every reply (0, 20
// and 50 ms by default, one process each); the ratio to the one-at-a-time
// replay is the figure that matters there. --one-at-a-time turns the
// engine's reads ahead off, for a baseline. The stand-in's listings are
// built before each pass, as a real server's index stands ready.

#include "bench/QuietPorts.h"
#include "bench/SyncFloor.h"
#include "data/reader/GoogleConnector.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/MainThread.h"
#include "platform/ThreadRegistry.h"
#include "platform/UserDefaults.h"
#include "support/crypto/Keychain.h"
#include "support/http/HttpTransport.h"
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "sync/Sidebar.h"
#include "sync/SyncEngine.h"
#include "tools/FormFields.h"
#include "tools/ReaderItemId.h"
#include "tools/ReaderService.h"
#include "tools/ReaderStreamQuery.h"
#include "tools/SampleAccountGenerator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <sqlite3.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tavik;
using namespace tavik::bench;

namespace {

constexpr int Feeds = 200;
constexpr int ItemsPerFeed = 50;
constexpr int NewItems = 100;
const QByteArray ServerThread = QByteArrayLiteral("TestHttpServer");

class FixedClock final : public Clock
{
public:
    explicit FixedClock(qint64 seconds)
        : m_seconds(seconds)
    { }
    QDateTime now() const override
    {
        return QDateTime::fromSecsSinceEpoch(m_seconds.load(), Qt::UTC);
    }
    void advance(qint64 seconds) { m_seconds += seconds; }

private:
    std::atomic<qint64> m_seconds;
};

struct Usage
{
    double wallMs = 0;
    double cpuMs = 0;
    long maxRssKb = 0;
};

Usage usageNow()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    const double wall = std::chrono::duration<double, std::milli>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    return { wall, ms(usage.ru_utime) + ms(usage.ru_stime), usage.ru_maxrss };
}

Usage since(const Usage &start)
{
    const Usage end = usageNow();
    return { end.wallMs - start.wallMs, end.cpuMs - start.cpuMs, end.maxRssKb - start.maxRssKb };
}

// The CPU time of the process's threads of that name (the stand-in's
// server thread), from /proc in clock ticks.
double threadCpuMs(const QByteArray &name)
{
    double ticks = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name)
            continue;
        QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The fields after the name in parentheses; utime and stime are the
        // 14th and 15th of the line.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            ticks += fields.at(11).toDouble() + fields.at(12).toDouble();
    }
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// The CPU time of the calling thread (the bench's main thread).
double callingThreadCpuMs()
{
    timespec time {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return time.tv_sec * 1000.0 + time.tv_nsec / 1e6;
}

// Runs the main thread's event loop, as the window's would run, until
// `done`: the engine's hand-offs wait on it.
void serveMainThreadUntil(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(2);
    if (!done())
        loop.exec();
}

void onWorker(const std::function<void()> &work)
{
    std::atomic<bool> finished { false };
    std::thread thread([&] {
        work();
        finished = true;
    });
    serveMainThreadUntil([&] { return finished.load(); });
    thread.join();
}

// The articles the store holds (recommendations are not in `articles`).
QSet<QString> storedArticles(const QString &storePath)
{
    QSet<QString> ids;
    sqlite3 *store = nullptr;
    sqlite3_open_v2(storePath.toUtf8().constData(), &store, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *select = nullptr;
    sqlite3_prepare_v2(store, "SELECT postID FROM articles WHERE recommendation = 0", -1, &select,
                       nullptr);
    while (sqlite3_step(select) == SQLITE_ROW)
        ids.insert(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select, 0))));
    sqlite3_finalize(select);
    sqlite3_close(store);
    return ids;
}

// What the cycle should have stored, by the stand-in's own queries: every
// item of every item list the cycle loads into the store (the JSON lists
// asked from a start time, ot=), as the stand-in answers that request. The
// other JSON lists (unread and read items, folders and tags) only mark
// states and labels, and recommendations ("pop/") are not kept in
// `articles`.
QSet<QString> listedArticles(const QList<TestHttpRequest> &requests, ReaderService &service)
{
    QSet<QString> ids;
    service.withState([&](ReaderServiceState &state) {
        for (const TestHttpRequest &request : requests) {
            if (!request.path.endsWith("/stream/items/ids"))
                continue;
            const FormFields fields(request.query);
            if (fields.value(QStringLiteral("output")) != QLatin1String("json")
                || !fields.contains(QStringLiteral("ot"))
                || fields.value(QStringLiteral("s")).startsWith(QLatin1String("pop/")))
                continue;
            const ReaderStreamQuery::Page page
                = ReaderStreamQuery::fromFields(fields, 20).items(*state.account);
            for (const ReaderStreamQuery::Entry &entry : page.entries)
                ids.insert(ReaderItemId::atomId(entry.item->id));
        }
    });
    return ids;
}

// Fails the run when the articles stored in a pass are not those the
// stand-in listed for it (less those stored before).
bool checkStored(const char *what, const QSet<QString> &stored, const QSet<QString> &listed)
{
    const qsizetype missing = (listed - stored).size();
    const qsizetype extra = (stored - listed).size();
    std::printf("%s: articles stored %lld (the stand-in listed %lld)\n", what,
                static_cast<long long>(stored.size()), static_cast<long long>(listed.size()));
    if (missing == 0 && extra == 0)
        return true;
    std::fprintf(stderr,
                 "%s: the store does not hold what the stand-in listed: %lld listed items "
                 "missing, %lld stored items not listed\n",
                 what, static_cast<long long>(missing), static_cast<long long>(extra));
    return false;
}

void warmUpListings(const ReaderService &service, const QString &accessToken)
{
    TestHttpRequest listing;
    listing.method = "GET";
    listing.target = "/reader/api/0/stream/items/ids?s=user%2F-%2Fstate%2Fcom.google%2Freading-list"
                     "&n=1&output=json";
    listing.headers.append({ "Authorization", "Bearer " + accessToken.toUtf8() });
    replay({ listing }, service);
}

struct Measured
{
    Usage usage;
    double serverMs = 0;
    // The bench's main thread: its wait for the pass's end (a check every
    // 2 ms) and the hand-offs to the window's stand-ins, which do nothing.
    double mainThreadMs = 0;
    qsizetype articles = 0;
};

// The floor of a pass whose requests were `requests` and whose rows follow
// the given rowids.
Floor measureFloor(const QList<TestHttpRequest> &requests, const ReaderService &service,
                   const QString &storePath, qint64 articlesAfter, qint64 idsAfter,
                   const QString &scratchPath, double *replayServerMs)
{
    Floor floor;
    floor.requests = requests.size();
    floor.insertMs = rawInsert(storePath, articlesAfter, idsAfter, scratchPath, &floor.rows);
    const double serverStart = threadCpuMs(ServerThread);
    const Replayed replayed = replay(requests, service);
    *replayServerMs = threadCpuMs(ServerThread) - serverStart;
    floor.replayMs = replayed.wallMs;
    floor.parseMs = bareParse(replayed.bodies);
    return floor;
}

void report(const char *what, int latencyMs, const Measured &run, const Floor &floor,
            double replayServerMs)
{
    std::printf("%s at %d ms: wall %.1f ms, cpu %.1f ms (process, stand-in included), peak RSS "
                "rise %.1f MB\n",
                what, latencyMs, run.usage.wallMs, run.usage.cpuMs, run.usage.maxRssKb / 1024.0);
    const double engineMs = run.usage.cpuMs - run.serverMs - run.mainThreadMs;
    std::printf("%s at %d ms: stand-in server thread cpu %.0f ms in the run, %.0f ms in the "
                "replay; bench main thread (waiting, hand-offs) %.0f ms; the engine = process "
                "- stand-in server thread - bench main thread %.0f ms, %.0f us per stored "
                "article\n",
                what, latencyMs, run.serverMs, replayServerMs, run.mainThreadMs, engineMs,
                run.articles > 0 ? engineMs * 1000.0 / double(run.articles) : 0.0);
    std::printf("%s floor at %d ms: %.1f ms = %lld requests replayed one at a time %.1f ms + "
                "bare parse of their replies %.1f ms + raw insert of %lld rows %.1f ms\n",
                what, latencyMs, floor.totalMs(), static_cast<long long>(floor.requests),
                floor.replayMs, floor.parseMs, static_cast<long long>(floor.rows), floor.insertMs);
    std::printf("%s at %d ms: ratio to floor %.2f, to the one-at-a-time replay %.2f\n", what,
                latencyMs, run.usage.wallMs / floor.totalMs(), run.usage.wallMs / floor.replayMs);
}

} // namespace

// Each latency runs in a process of its own: the engine's store and
// settings are per process, and a first sync needs a fresh one.
int runEachLatency(const QStringList &latencies, bool oneAtATime)
{
    int failed = 0;
    for (const QString &latency : latencies) {
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(QCoreApplication::applicationFilePath(),
                  oneAtATime ? QStringList { QStringLiteral("--latency-ms"), latency,
                                             QStringLiteral("--one-at-a-time") }
                             : QStringList { QStringLiteral("--latency-ms"), latency });
        run.waitForFinished(-1);
        if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
            failed = 1;
    }
    return failed;
}

int main(int argc, char **argv)
{
    QTemporaryDir home;
    for (const char *variable : { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" })
        qputenv(variable, (home.path() + QLatin1Char('/') + QLatin1String(variable)).toUtf8());
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavik"));
    Keychain::useMemoryBackend(true);

    // --latency-ms 0,20,50 (the default): every reply of the stand-in waits
    // that long, as over a network.
    QStringList latencies = { QStringLiteral("0"), QStringLiteral("20"), QStringLiteral("50") };
    const QStringList arguments = QCoreApplication::arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--latency-ms"));
        at >= 0 && at + 1 < arguments.size())
        latencies = arguments.at(at + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // --one-at-a-time: the engine without its reads ahead, as a baseline.
    const bool oneAtATime = arguments.contains(QStringLiteral("--one-at-a-time"));
    if (latencies.size() != 1)
        return runEachLatency(latencies, oneAtATime);
    const int latencyMs = qMax(0, latencies.first().toInt());

    const qint64 nowSeconds = QDateTime::currentSecsSinceEpoch();
    FixedClock clock(nowSeconds);
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    QVariantMap registered;
    for (const char *key : { "sidebaritems1", "sidebaritems11", "sidebaritems12", "sidebaritems13",
                             "sidebaritems191", "sidebaritems19", "sidebaritems2", "sidebaritems3",
                             "sidebaritems4", "showfeedsbelowfeedsection" })
        registered.insert(QString::fromLatin1(key), true);
    registered.insert(QStringLiteral("syncinterval"), QStringLiteral("2"));
    // As the shell registers it: three reads on their way at once.
    registered.insert(QStringLiteral("concurrentupdates"), QStringLiteral("3"));
    defaults.registerDefaults(registered);
    defaults.setObject(QStringLiteral("googleIDHash"), QStringLiteral("BENCHACCOUNT"));
    defaults.setObject(QStringLiteral("googleID"), QStringLiteral("reader@example.com"));

    ReaderService service(
        SampleAccountGenerator::largeAccount(Feeds, ItemsPerFeed, nowSeconds * 1000000));
    if (!service.start()) {
        std::fprintf(stderr, "the stand-in cannot listen\n");
        return 1;
    }
    service.server().setReplyLatency(latencyMs);
    const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(service.port());
    for (const char *name : { "TAVIK_ENDPOINT_READER", "TAVIK_ENDPOINT_ATOM" })
        qputenv(name, origin);

    GoogleConnector connector;
    auto auth = GTMOAuth2Authentication::authenticationWithServiceProvider(
        QStringLiteral("Google"), QUrl(QString::fromLatin1(origin + "/o/oauth2/token")),
        QStringLiteral("urn:ietf:wg:oauth:2.0:oob"), QStringLiteral("id"),
        QStringLiteral("secret"));
    auth->setAccessToken(service.issueTokens().second);
    connector.setAuthentication(auth);

    bench::QuietShell shell;
    bench::QuietList list;
    bench::QuietStatus status;
    Sidebar sidebar;
    for (const char *section : { "1", "2", "3", "4" })
        sidebar.addSection(QString::fromLatin1(section), QString::fromLatin1(section));
    sidebar.addChild(QStringLiteral("1"), SyncContext::AllUnread, QStringLiteral("All unread"), {});
    sidebar.addChild(QStringLiteral("1"), SyncContext::ReadingList, QStringLiteral("All items"),
                     {});
    auto engine = std::make_unique<SyncEngine>(connector, shell, list, status, clock);
    engine->setSidebar(&sidebar);
    engine->context().readAhead.setEnabled(!oneAtATime);
    if (oneAtATime)
        std::printf("reads ahead off\n");
    engine->registerObservers();
    engine->state().setCurrentFeed(SyncContext::ReadingList);

    const QString storePath = SQLiteWrapper::sharedManager().databasePath();
    const QString scratchPath = home.path() + QStringLiteral("/floor.sqlite");

    // The stand-in builds its per-stream listings on the first listing it
    // answers; a real server has its index already. Built before the first
    // sync, they count neither in its wall time, which the floor's replay
    // would not pay again, nor in its peak memory, which is the engine's.
    warmUpListings(service, auth->accessToken());

    // The first sync.
    service.clearRequests();
    const double cycleServerStart = threadCpuMs(ServerThread);
    const double cycleMainStart = callingThreadCpuMs();
    const Usage cycleStart = usageNow();
    if (!engine->cacheAllFeedsInBackground()) {
        std::fprintf(stderr, "the cycle did not start\n");
        return 1;
    }
    serveMainThreadUntil([&] { return !engine->fullCacheCycle().isRunning(); });
    Measured cycle { since(cycleStart), threadCpuMs(ServerThread) - cycleServerStart,
                     callingThreadCpuMs() - cycleMainStart, 0 };
    const QList<TestHttpRequest> cycleRequests = service.requests();
    const QSet<QString> afterCycle = storedArticles(storePath);
    cycle.articles = afterCycle.size();
    const bool cycleStoredRight
        = checkStored("first sync", afterCycle, listedArticles(cycleRequests, service));
    // Going through the stand-in's state for that check dropped its listings:
    // built again, the floor's replay no more pays for them than the pass did.
    warmUpListings(service, auth->accessToken());
    double cycleReplayServerMs = 0;
    const Floor cycleFloor
        = measureFloor(cycleRequests, service, storePath, 0, 0, scratchPath, &cycleReplayServerMs);
    report("first sync", latencyMs, cycle, cycleFloor, cycleReplayServerMs);
    std::printf("peak RSS after the first sync: %.1f MB\n", usageNow().maxRssKb / 1024.0);

    // 100 new items, then one refresh pass.
    clock.advance(700);
    service.withState([&](ReaderServiceState &state) {
        ReaderAccount &account = *state.account;
        QStringList feeds;
        for (const SampleFeed &feed : account.feeds()) {
            if (account.isSubscribed(feed.streamId))
                feeds.append(feed.streamId);
        }
        for (int i = 0; i < NewItems; ++i) {
            SampleItem item;
            item.id = 0x7100000000000000LL + i;
            item.streamId = feeds.at(i % feeds.size());
            item.title = QStringLiteral("New item %1").arg(i);
            item.link = QStringLiteral("http://example.com/new/%1").arg(i);
            item.body = QStringLiteral("<p>Item %1 of the refresh.</p>").arg(i);
            item.crawlUsec = (nowSeconds + 60) * 1000000 + i;
            account.addItem(item);
        }
    });
    // The new items dropped the stand-in's listings.
    warmUpListings(service, auth->accessToken());
    sqlite3 *store = nullptr;
    sqlite3_open_v2(storePath.toUtf8().constData(), &store, SQLITE_OPEN_READONLY, nullptr);
    const qint64 articlesBefore = maxRowid(store, "articles");
    const qint64 idsBefore = maxRowid(store, "articleIDs");
    sqlite3_close(store);
    service.clearRequests();
    const double passServerStart = threadCpuMs(ServerThread);
    const double passMainStart = callingThreadCpuMs();
    const Usage passStart = usageNow();
    onWorker([&] { engine->refresh().updateUnreadCountAuthed(); });
    Measured pass { since(passStart), threadCpuMs(ServerThread) - passServerStart,
                    callingThreadCpuMs() - passMainStart, 0 };
    const QList<TestHttpRequest> passRequests = service.requests();
    const QSet<QString> storedInPass = storedArticles(storePath) - afterCycle;
    pass.articles = storedInPass.size();
    const bool passStoredRight = checkStored("refresh pass", storedInPass,
                                             listedArticles(passRequests, service) - afterCycle);
    warmUpListings(service, auth->accessToken());
    double passReplayServerMs = 0;
    const Floor passFloor = measureFloor(passRequests, service, storePath, articlesBefore,
                                         idsBefore, scratchPath, &passReplayServerMs);
    report("refresh pass", latencyMs, pass, passFloor, passReplayServerMs);

    serveMainThreadUntil([&] { return engine->isIdle(); });
    MainThread::beginQuitting();
    ThreadRegistry::instance().stopAll(-1);
    engine.reset();
    service.stop();
    return cycleStoredRight && passStoredRight ? 0 : 1;
}
