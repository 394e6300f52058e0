// Article state changes: one star end to end (store row, announcement and
// the service's write to a loopback server) beside a raw sqlite3 UPDATE and a
// bare libcurl POST of the same body, and what the main thread spends on a
// toggle (it only queues the change). Marking a stream read over 100,000
// stored articles, all items and a folder of 20 feeds, beside raw sqlite3
// running the same statements.

#include "bench/ArticleRowGenerator.h"
#include "bench/BenchSummary.h"
#include "data/reader/GoogleConnector.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/UserDefaults.h"
#include "reading/ArticleStateActions.h"
#include "reading/BadgeCorrection.h"
#include "reading/MarkAllAsRead.h"
#include "support/crypto/Keychain.h"
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "sync/Sidebar.h"
#include "tools/TestHttpServer.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <curl/curl.h>

using namespace tavik;
using namespace tavik::bench;

namespace {

// Rows put into the store before any benchmark runs.
constexpr int StoreRows = 100000;
// The folder holds feeds 0 to 19, a tenth of the 200 generated feeds, so marking it read touches
// about a tenth of the rows.
constexpr int FolderFeeds = 20;
const QString Folder = QStringLiteral("user/-/label/Bench");

// Built on the first call to instance(), which each benchmark makes before its timed loop, so
// setting up the store and server is never measured. It lives until the program exits.
class Environment
{
public:
    static Environment &instance()
    {
        static Environment environment;
        return environment;
    }

    // Shared by every ArticleStateActions and MarkAllAsRead the benchmarks create.
    std::shared_ptr<GoogleConnector> connector = std::make_shared<GoogleConnector>();
    TestHttpServer server;
    Sidebar sidebar;
    ArticlePtr article;
    QString postID;

    // Runs outside the timed part of each iteration, so every mark-all pass starts from the same
    // all-unread state.
    void markEverythingUnread()
    {
        SQLiteWrapper::sharedManager().executeUpdate(
            QStringLiteral("UPDATE articles SET unread=1, fresh=1"));
    }

private:
    // The XDG variables come first so that the data, config and cache homes lie inside m_dir
    // before the defaults and the store are touched; m_dir, a member, already exists when the body
    // runs.
    Environment()
    {
        qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_CACHE_HOME", (m_dir.path() + QStringLiteral("/cache")).toUtf8());
        Keychain::useMemoryBackend(true);
        UserDefaults::standardUserDefaults().setString(
            QStringLiteral("googleIDHash"), QStringLiteral("DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD"));
        SQLiteWrapper::sharedManager().reloadDB();
        fill();

        server.start();
        server.setRequestLogLimits(16, 1 << 16);
        // Fixed answers for the token and the two write endpoints; the token "tok" is the T= value
        // the raw benchmark sends.
        server.route("GET", "/reader/api/0/token", TestHttpResponse::text(200, "tok"));
        server.route("POST", "/reader/api/0/edit-tag", TestHttpResponse::text(200, "OK"));
        server.route("POST", "/reader/api/0/mark-all-as-read", TestHttpResponse::text(200, "OK"));
        // Both reader and atom endpoints point at the loopback server.
        const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(server.port());
        for (const char *name : { "TAVIK_ENDPOINT_READER", "TAVIK_ENDPOINT_ATOM" })
            qputenv(name, origin);
        auto auth = GTMOAuth2Authentication::authenticationWithServiceProvider(
            QStringLiteral("Google"), QUrl(QStringLiteral("https://accounts.example/token")),
            QStringLiteral("urn:ietf:wg:oauth:2.0:oob"), QStringLiteral("id"),
            QStringLiteral("secret"));
        // Matches the bearer header of the raw libcurl request.
        auth->setAccessToken(QStringLiteral("access"));
        connector->setAuthentication(auth);
        connector->setWriteQueue([](const QString &, const QString &) { return true; });

        // The first stored row supplies the postID; the article object carries only that, which is
        // enough for the star change to find its row.
        postID = SQLiteWrapper::sharedManager()
                     .executeQuery(QStringLiteral("SELECT postID FROM articles LIMIT 1"))
                     .rowAtIndex(0)
                     .stringForColumnIndex(0);
        article = Article::create();
        article->setPostID(postID);

        // Section "3" holds the folder, with the 20 feeds as its children, so MarkAllAsRead can
        // expand the folder into its feeds.
        sidebar.addSection(QStringLiteral("3"), QStringLiteral("Folders"));
        sidebar.addChild(QStringLiteral("3"), Folder, QStringLiteral("Bench"), SidebarIcon());
        for (int feed = 0; feed < FolderFeeds; ++feed)
            sidebar.addChild(Folder, sourceIdOf(feed), sourceIdOf(feed), SidebarIcon());
    }

    // Short texts: the statements under test touch flags only, and 100,000
    // full articles would only measure the disk.
    void fill()
    {
        // Seed 7 fixes the rows; columns 16 to 18 are title, summary and content, and both forms
        // are replaced because bindRaw reads the text from utf8.
        insertRowsRaw(SQLiteWrapper::sharedManager().databasePath(), StoreRows, 7,
                      [](ArticleRow &row) {
                          for (int column : { 16, 17, 18 }) {
                              row.values[column] = QStringLiteral("text");
                              row.utf8[size_t(column)] = "text";
                          }
                      });
    }

    QTemporaryDir m_dir;
};

// Alternating Favor and UnFavor makes each iteration really change the row; waiting inside the
// loop counts the queued store write and the post.
void BM_StarEndToEnd(benchmark::State &state)
{
    Environment &env = Environment::instance();
    ArticleStateActions actions(env.connector);
    bool on = false;
    for (auto _ : state) {
        on = !on;
        actions.perform(on ? ArticleStateChange::Favor : ArticleStateChange::UnFavor, env.article);
        actions.waitUntilIdle();
    }
}

// libcurl's write callback; returning the full byte count accepts the reply body and throws it
// away.
size_t discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

void BM_RawStarUpdateAndPost(benchmark::State &state)
{
    Environment &env = Environment::instance();
    // A second connection to the same file the wrapper uses.
    sqlite3 *handle = openRaw(SQLiteWrapper::sharedManager().databasePath());
    sqlite3_stmt *update = nullptr;
    sqlite3_prepare_v2(handle, "UPDATE articles SET favored = ? where postID = ?", -1, &update,
                       nullptr);
    const QByteArray postID = env.postID.toUtf8();
    const QByteArray url = env.server.url("/reader/api/0/edit-tag?client=scroll").toEncoded();
    const QByteArray body = "ac=edit-tags&a=user/-/state/com.google/starred&i="
        + postID.toPercentEncoding() + "&T=tok";
    CURL *curl = curl_easy_init();
    curl_slist *headers = curl_slist_append(nullptr, "Authorization: Bearer access");
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    bool on = false;
    for (auto _ : state) {
        on = !on;
        sqlite3_bind_int(update, 1, on ? 1 : 0);
        // SQLITE_STATIC holds because postID outlives every step.
        sqlite3_bind_text(update, 2, postID.constData(), int(postID.size()), SQLITE_STATIC);
        sqlite3_step(update);
        sqlite3_reset(update);
        // Reusing one easy handle lets libcurl keep the loopback connection alive between
        // iterations.
        curl_easy_perform(curl);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    sqlite3_finalize(update);
    sqlite3_close(handle);
}

// What a menu toggle costs the main thread: the change is queued, and the
// queue's work is waited for outside the measured time.
void BM_ToggleMainThread(benchmark::State &state)
{
    Environment &env = Environment::instance();
    ArticleStateActions actions(env.connector);
    for (auto _ : state) {
        actions.toggleFavor(env.article);
        // Only the call that queues the change is timed; the queue's work is drained outside.
        state.PauseTiming();
        actions.waitUntilIdle();
        state.ResumeTiming();
    }
}

void markAllOurs(benchmark::State &state, const QString &key)
{
    Environment &env = Environment::instance();
    MarkAllAsRead marker(env.connector, &env.sidebar);
    for (auto _ : state) {
        state.PauseTiming();
        env.markEverythingUnread();
        state.ResumeTiming();
        marker.markAllArticlesReadOnMain(key);
    }
}

// An empty key list stands for all items: one UPDATE of every row. Otherwise each key gets its own
// transaction. The folder key matches no generated sourceID, which is always a feed id, so its
// UPDATE changes nothing.
void markAllRaw(benchmark::State &state, const std::vector<std::string> &keys)
{
    Environment &env = Environment::instance();
    sqlite3 *handle = openRaw(SQLiteWrapper::sharedManager().databasePath());
    sqlite3_stmt *update = nullptr;
    sqlite3_prepare_v2(handle,
                       "UPDATE articles SET unread=0, fresh=0 WHERE sourceID = ? AND unread=1", -1,
                       &update, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        env.markEverythingUnread();
        state.ResumeTiming();
        if (keys.empty()) {
            sqlite3_exec(handle, "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
            sqlite3_exec(handle, "UPDATE articles SET unread=0, fresh=0", nullptr, nullptr,
                         nullptr);
            sqlite3_exec(handle, "COMMIT TRANSACTION", nullptr, nullptr, nullptr);
        }
        for (const std::string &key : keys) {
            sqlite3_exec(handle, "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
            sqlite3_bind_text(update, 1, key.data(), int(key.size()), SQLITE_STATIC);
            sqlite3_step(update);
            sqlite3_reset(update);
            sqlite3_exec(handle, "COMMIT TRANSACTION", nullptr, nullptr, nullptr);
        }
    }
    sqlite3_finalize(update);
    sqlite3_close(handle);
}

std::vector<std::string> folderKeys()
{
    // The folder first, then its 20 feeds: 21 keys.
    std::vector<std::string> keys { Folder.toStdString() };
    for (int feed = 0; feed < FolderFeeds; ++feed)
        keys.push_back(sourceIdOf(feed).toStdString());
    return keys;
}

void BM_MarkAllItemsRead(benchmark::State &state)
{
    markAllOurs(state, allItemsKeys()[0]);
}
void BM_RawMarkAllItemsRead(benchmark::State &state)
{
    markAllRaw(state, {});
}
void BM_MarkFolderRead(benchmark::State &state)
{
    markAllOurs(state, Folder);
}
void BM_RawMarkFolderRead(benchmark::State &state)
{
    markAllRaw(state, folderKeys());
}

// Wall time, so waits on the queue, the server and the disk count.
BENCHMARK(BM_StarEndToEnd)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RawStarUpdateAndPost)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ToggleMainThread)->Unit(benchmark::kMicrosecond)->UseRealTime();
// A fixed 10 iterations, each one resetting 100,000 rows to unread before it runs.
BENCHMARK(BM_MarkAllItemsRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_RawMarkAllItemsRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_MarkFolderRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_RawMarkFolderRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// Printed only when both benchmarks ran, since realTime answers 0 otherwise; ratio is ours over
// raw, so 120 us against 40 us prints x3.00.
void printRatio(const SummaryReporter &reporter, const char *what, const char *unit,
                const std::string &ours, const std::string &raw)
{
    const double a = reporter.realTime(ours);
    const double b = reporter.realTime(raw);
    if (a > 0 && b > 0)
        std::printf("summary: %s: ours %.3f %s, raw %.3f %s, ratio x%.2f\n", what, a, unit, b, unit,
                    a / b);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Must precede the first curl_easy_init.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    // Exits with 1 on any flag the benchmark library did not consume.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The summary lines follow all benchmark output, since the reporter keeps the figures.
    printRatio(reporter, "star end to end vs raw UPDATE + bare POST", "us", "BM_StarEndToEnd",
               "BM_RawStarUpdateAndPost");
    // Printed alone, as there is no raw counterpart.
    const double toggle = reporter.realTime("BM_ToggleMainThread");
    if (toggle > 0)
        std::printf("summary: main-thread time of a menu toggle: %.1f us\n", toggle);
    printRatio(reporter, "mark all items read, 100,000 rows", "ms", "BM_MarkAllItemsRead",
               "BM_RawMarkAllItemsRead");
    printRatio(reporter, "mark a 20-feed folder read, 100,000 rows", "ms", "BM_MarkFolderRead",
               "BM_RawMarkFolderRead");
    return 0;
}
