// The first sync of a large account (200 feeds x 50 items) from the stand-in
// service on loopback into a fresh store, beside its floor measured in the
// same run: the cycle's own requests sent again through the bare transport,
// one after the other, plus a raw sqlite3 insert of the same `articles` and
// `articleIDs` rows in one transaction. Then 100 new items and one refresh
// pass, with a floor of its own. The last line is the first sync's ratio to
// its floor (wall time).

#include "bench/QuietPorts.h"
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
#include "tools/ReaderService.h"
#include "tools/SampleAccountGenerator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tavik;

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

// The recorded requests sent again, in order, on this thread.
double replay(const QList<TestHttpRequest> &requests, const ReaderService &service)
{
    const Usage start = usageNow();
    for (const TestHttpRequest &recorded : requests) {
        HttpRequest request;
        request.url = service.url(recorded.target);
        request.method = recorded.method;
        for (const auto &[name, value] : recorded.headers) {
            const QByteArray lower = name.toLower();
            if (lower != "host" && lower != "content-length" && lower != "connection"
                && lower != "transfer-encoding")
                request.headers.append(name, value);
        }
        request.body = recorded.body;
        request.handleCookies = false;
        request.replyKind = ReplyKind::ItemContents;
        HttpTransport::send(request);
    }
    return since(start).wallMs;
}

// One row's column values as sqlite3 copies them.
using Row = std::vector<sqlite3_value *>;

struct Table
{
    QByteArray name;
    int columns = 0;
    std::vector<Row> rows;

    ~Table()
    {
        for (Row &row : rows)
            for (sqlite3_value *value : row)
                sqlite3_value_free(value);
    }
};

void readRows(sqlite3 *store, const QByteArray &name, qint64 afterRowid, Table &table)
{
    table.name = name;
    sqlite3_stmt *select = nullptr;
    const QByteArray sql = "SELECT * FROM " + name + " WHERE rowid > ?";
    sqlite3_prepare_v2(store, sql.constData(), -1, &select, nullptr);
    sqlite3_bind_int64(select, 1, afterRowid);
    table.columns = sqlite3_column_count(select);
    while (sqlite3_step(select) == SQLITE_ROW) {
        Row row;
        row.reserve(table.columns);
        for (int column = 0; column < table.columns; ++column)
            row.push_back(sqlite3_value_dup(sqlite3_column_value(select, column)));
        table.rows.push_back(std::move(row));
    }
    sqlite3_finalize(select);
}

qint64 maxRowid(sqlite3 *store, const char *table)
{
    sqlite3_stmt *select = nullptr;
    sqlite3_prepare_v2(store,
                       (QByteArray("SELECT coalesce(max(rowid), 0) FROM ") + table).constData(), -1,
                       &select, nullptr);
    sqlite3_step(select);
    const qint64 result = sqlite3_column_int64(select, 0);
    sqlite3_finalize(select);
    return result;
}

// The rows of `articles` and `articleIDs` past the given rowids, inserted by
// the raw C API into a fresh database with the store's schema and settings,
// in one transaction; answers the insert's wall time.
double rawInsert(const QString &storePath, qint64 articlesAfter, qint64 idsAfter,
                 const QString &scratchPath, qsizetype *rowCount)
{
    sqlite3 *store = nullptr;
    sqlite3_open_v2(storePath.toUtf8().constData(), &store, SQLITE_OPEN_READONLY, nullptr);
    Table articles;
    Table ids;
    readRows(store, "articles", articlesAfter, articles);
    readRows(store, "articleIDs", idsAfter, ids);
    QList<QByteArray> schema;
    sqlite3_stmt *select = nullptr;
    sqlite3_prepare_v2(store,
                       "SELECT sql FROM sqlite_master WHERE tbl_name IN ('articles', 'articleIDs') "
                       "AND sql IS NOT NULL ORDER BY type = 'index'",
                       -1, &select, nullptr);
    while (sqlite3_step(select) == SQLITE_ROW)
        schema.append(reinterpret_cast<const char *>(sqlite3_column_text(select, 0)));
    sqlite3_finalize(select);
    sqlite3_close(store);

    QFile::remove(scratchPath);
    sqlite3 *scratch = nullptr;
    sqlite3_open(scratchPath.toUtf8().constData(), &scratch);
    sqlite3_exec(scratch, "PRAGMA synchronous = 0", nullptr, nullptr, nullptr);
    for (const QByteArray &statement : schema)
        sqlite3_exec(scratch, statement.constData(), nullptr, nullptr, nullptr);

    const Usage start = usageNow();
    sqlite3_exec(scratch, "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
    for (const Table *table : { &articles, &ids }) {
        QByteArray sql = "INSERT OR REPLACE INTO " + table->name + " VALUES (?";
        for (int column = 1; column < table->columns; ++column)
            sql += ", ?";
        sql += ")";
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(scratch, sql.constData(), -1, &insert, nullptr);
        for (const Row &row : table->rows) {
            for (int column = 0; column < table->columns; ++column)
                sqlite3_bind_value(insert, column + 1, row[column]);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
    }
    sqlite3_exec(scratch, "COMMIT TRANSACTION", nullptr, nullptr, nullptr);
    const double wall = since(start).wallMs;
    sqlite3_close(scratch);
    *rowCount = qsizetype(articles.rows.size() + ids.rows.size());
    return wall;
}

void report(const char *what, const Usage &usage, double serverMs, qsizetype requests,
            double replayMs, double replayServerMs, double insertMs, qsizetype rows)
{
    const double floorMs = replayMs + insertMs;
    std::printf("%s: wall %.1f ms, cpu %.1f ms (process, stand-in included), peak RSS rise "
                "%.1f MB\n",
                what, usage.wallMs, usage.cpuMs, usage.maxRssKb / 1024.0);
    std::printf("%s: stand-in server thread cpu %.0f ms in the run, %.0f ms in the replay; "
                "the rest of the process (the engine) %.0f ms\n",
                what, serverMs, replayServerMs, usage.cpuMs - serverMs);
    std::printf("%s floor: %.1f ms = %lld requests replayed %.1f ms + raw insert of %lld rows "
                "%.1f ms\n",
                what, floorMs, static_cast<long long>(requests), replayMs,
                static_cast<long long>(rows), insertMs);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    for (const char *variable : { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" })
        qputenv(variable, (home.path() + QLatin1Char('/') + QLatin1String(variable)).toUtf8());
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavik"));
    Keychain::useMemoryBackend(true);

    const qint64 nowSeconds = QDateTime::currentSecsSinceEpoch();
    FixedClock clock(nowSeconds);
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    QVariantMap registered;
    for (const char *key : { "sidebaritems1", "sidebaritems11", "sidebaritems12", "sidebaritems13",
                             "sidebaritems191", "sidebaritems19", "sidebaritems2", "sidebaritems3",
                             "sidebaritems4", "showfeedsbelowfeedsection" })
        registered.insert(QString::fromLatin1(key), true);
    registered.insert(QStringLiteral("syncinterval"), QStringLiteral("2"));
    defaults.registerDefaults(registered);
    defaults.setObject(QStringLiteral("googleIDHash"), QStringLiteral("BENCHACCOUNT"));
    defaults.setObject(QStringLiteral("googleID"), QStringLiteral("reader@example.com"));

    ReaderService service(
        SampleAccountGenerator::largeAccount(Feeds, ItemsPerFeed, nowSeconds * 1000000));
    if (!service.start()) {
        std::fprintf(stderr, "the stand-in cannot listen\n");
        return 1;
    }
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
    engine->registerObservers();
    engine->state().setCurrentFeed(SyncContext::ReadingList);

    const QString storePath = SQLiteWrapper::sharedManager().databasePath();
    const QString scratchPath = home.path() + QStringLiteral("/floor.sqlite");

    // The first sync.
    service.clearRequests();
    const double cycleServerStart = threadCpuMs(ServerThread);
    const Usage cycleStart = usageNow();
    if (!engine->cacheAllFeedsInBackground()) {
        std::fprintf(stderr, "the cycle did not start\n");
        return 1;
    }
    serveMainThreadUntil([&] { return !engine->fullCacheCycle().isRunning(); });
    const Usage cycle = since(cycleStart);
    const double cycleServerMs = threadCpuMs(ServerThread) - cycleServerStart;
    const QList<TestHttpRequest> cycleRequests = service.requests();
    qsizetype cycleRows = 0;
    const double cycleInsertMs = rawInsert(storePath, 0, 0, scratchPath, &cycleRows);
    const double cycleReplayServerStart = threadCpuMs(ServerThread);
    const double cycleReplayMs = replay(cycleRequests, service);
    const double cycleReplayServerMs = threadCpuMs(ServerThread) - cycleReplayServerStart;
    report("first sync", cycle, cycleServerMs, cycleRequests.size(), cycleReplayMs,
           cycleReplayServerMs, cycleInsertMs, cycleRows);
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
    sqlite3 *store = nullptr;
    sqlite3_open_v2(storePath.toUtf8().constData(), &store, SQLITE_OPEN_READONLY, nullptr);
    const qint64 articlesBefore = maxRowid(store, "articles");
    const qint64 idsBefore = maxRowid(store, "articleIDs");
    sqlite3_close(store);
    service.clearRequests();
    const double passServerStart = threadCpuMs(ServerThread);
    const Usage passStart = usageNow();
    onWorker([&] { engine->refresh().updateUnreadCountAuthed(); });
    const Usage pass = since(passStart);
    const double passServerMs = threadCpuMs(ServerThread) - passServerStart;
    const QList<TestHttpRequest> passRequests = service.requests();
    qsizetype passRows = 0;
    const double passInsertMs
        = rawInsert(storePath, articlesBefore, idsBefore, scratchPath, &passRows);
    const double passReplayServerStart = threadCpuMs(ServerThread);
    const double passReplayMs = replay(passRequests, service);
    const double passReplayServerMs = threadCpuMs(ServerThread) - passReplayServerStart;
    report("refresh pass", pass, passServerMs, passRequests.size(), passReplayMs,
           passReplayServerMs, passInsertMs, passRows);
    std::printf("refresh pass: ratio to floor %.2f\n", pass.wallMs / (passReplayMs + passInsertMs));

    serveMainThreadUntil([&] { return engine->isIdle(); });
    MainThread::beginQuitting();
    ThreadRegistry::instance().stopAll(-1);
    engine.reset();
    service.stop();
    std::printf("first sync: ratio to floor %.2f\n",
                cycle.wallMs / (cycleReplayMs + cycleInsertMs));
    return 0;
}
