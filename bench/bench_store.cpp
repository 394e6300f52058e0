// The local store through our wrapper against the raw SQLite C API doing the
// same work: (a) 10,000 full article rows inserted in one transaction, and
// (b) one page of 25 rows from a store of 100,000 articles over 200 feeds,
// for the reading list and for one feed. Every row is generated
// deterministically; bodies are 2 to 10 KB. The stores live in a temporary
// folder that is removed at exit.

#include "bench/ArticleRowGenerator.h"
#include "bench/BenchSummary.h"
#include "data/store/DatabaseSchema.h"
#include "data/store/EGODatabase.h"
#include "data/store/EGODatabaseTransaction.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace tavik;
using namespace tavik::bench;

namespace {

// Also the divisor of printLine's rate figures, so the insert benchmarks must insert exactly this
// many rows per iteration.
constexpr int InsertRows = 10000;
constexpr int StoreRows = 100000;

// Both page queries ask for 25 rows; the page benchmarks skip with an error whenever a run returns
// any other count.
const char *const ReadingListSql = "SELECT * FROM articles ORDER BY published DESC LIMIT 25";
const char *const FeedPageSql
    = "SELECT * FROM articles WHERE sourceID = ? ORDER BY published DESC LIMIT 25";

// The folders and stores of this run.
class Environment
{
public:
    // Built on the first call from any benchmark, so the data and config homes point into the
    // temporary folder before any benchmark body calls UserDefaults or the wrapper.
    static Environment &instance()
    {
        static Environment environment;
        return environment;
    }

    // The wrapper's account for the insert benchmark (empty store) or for
    // the page benchmarks (the 100,000-row store).
    void useAccount(bool largeStore)
    {
        const QString hash = largeStore ? QStringLiteral("BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB")
                                        : QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
        auto &defaults = UserDefaults::standardUserDefaults();
        // Returns early when the hash already matches, so the benchmarks that share an account
        // neither reload the database nor refill it on every call.
        if (defaults.stringForKey(QStringLiteral("googleIDHash")) == hash)
            return;
        defaults.setString(QStringLiteral("googleIDHash"), hash);
        SQLiteWrapper::sharedManager().reloadDB();
        // Only the 100,000-row account is filled, and fillLargeStore's flag keeps that to once per
        // process even when the accounts alternate.
        if (largeStore)
            fillLargeStore();
    }

    // Generated lazily and cached, so both insert benchmarks write identical rows and the
    // generation never falls inside a timed loop.
    const std::vector<ArticleRow> &insertRows()
    {
        if (m_insertRows.empty()) {
            RowGenerator generator(1);
            for (int i = 0; i < InsertRows; ++i)
                m_insertRows.push_back(generator.row(i));
        }
        return m_insertRows;
    }

    QString rawPath(const char *name) const { return m_dir.path() + QLatin1Char('/') + name; }

private:
    Environment()
    {
        qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toUtf8());
    }

    void fillLargeStore()
    {
        if (m_largeStoreFilled)
            return;
        // Set before the fill, so a fill that stops partway is not tried again in this process.
        m_largeStoreFilled = true;
        insertRowsRaw(SQLiteWrapper::sharedManager().databasePath(), StoreRows, 2);
    }

    QTemporaryDir m_dir;
    std::vector<ArticleRow> m_insertRows;
    bool m_largeStoreFilled = false;
};

// Each iteration empties the table with timing paused, so only the transaction's 10,000 inserts
// are timed; the batch is local to the loop body, so whatever it does at the end of its scope is
// timed too.
void BM_WrapperInsert10k(benchmark::State &state)
{
    Environment &environment = Environment::instance();
    environment.useAccount(false);
    const auto &rows = environment.insertRows();
    SQLiteWrapper &wrapper = SQLiteWrapper::sharedManager();
    const QString sql = QString::fromLatin1(InsertSql);
    for (auto _ : state) {
        state.PauseTiming();
        wrapper.executeUpdate(QStringLiteral("DELETE FROM articles"));
        state.ResumeTiming();
        auto batch = wrapper.transaction();
        for (const ArticleRow &row : rows)
            batch.executeUpdate(sql, row.values);
    }
    // Reported as items so the output carries a rows-per-second rate beside the time.
    state.SetItemsProcessed(int64_t(state.iterations()) * InsertRows);
}
BENCHMARK(BM_WrapperInsert10k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawInsert10k(benchmark::State &state)
{
    Environment &environment = Environment::instance();
    const auto &rows = environment.insertRows();
    // A separate file with its own schema, so the raw inserts never touch the wrapper's store.
    sqlite3 *handle = openRaw(environment.rawPath("raw-insert.db"));
    createSchemaRaw(handle);
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3_exec(handle, "DELETE FROM articles", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_stmt *insert = nullptr;
        // Preparing, BEGIN, COMMIT and finalizing all sit in the timed part, matching the wrapper
        // side, which also pays for its statement and transaction every iteration.
        sqlite3_prepare_v2(handle, InsertSql, -1, &insert, nullptr);
        sqlite3_exec(handle, "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
        for (const ArticleRow &row : rows) {
            bindRaw(insert, row);
            sqlite3_step(insert);
            // Reset after each step so the same prepared statement takes the next row's bindings.
            sqlite3_reset(insert);
        }
        sqlite3_exec(handle, "COMMIT TRANSACTION", nullptr, nullptr, nullptr);
        sqlite3_finalize(insert);
    }
    sqlite3_close(handle);
    state.SetItemsProcessed(int64_t(state.iterations()) * InsertRows);
}
BENCHMARK(BM_RawInsert10k)->Unit(benchmark::kMillisecond)->UseRealTime();

void wrapperPage(benchmark::State &state, bool oneFeed)
{
    Environment::instance().useAccount(true);
    SQLiteWrapper &wrapper = SQLiteWrapper::sharedManager();
    const QString sql = QString::fromLatin1(oneFeed ? FeedPageSql : ReadingListSql);
    // Advances once per iteration modulo FeedCount, so consecutive iterations page different
    // feeds; after FeedCount iterations the sequence starts again at feed 0.
    int feed = 0;
    for (auto _ : state) {
        const QVariantList parameters
            = oneFeed ? QVariantList { sourceIdOf(feed++ % FeedCount) } : QVariantList();
        const EGODatabaseResult page = wrapper.executeQuery(sql, parameters);
        if (page.count() != 25)
            state.SkipWithError("a page holds fewer than 25 rows");
        // Row 24 is the last of the 25; reading its title makes the result's last row be read
        // rather than discarded.
        benchmark::DoNotOptimize(page.rowAtIndex(24).stringForColumn(QStringLiteral("title")));
    }
}

// Reads every column's text, as the wrapper does, without keeping it.
void rawPage(benchmark::State &state, bool oneFeed)
{
    Environment::instance().useAccount(true);
    // A second handle on the wrapper's own large-store file, so both sides read the same 100,000
    // rows.
    sqlite3 *handle = openRaw(SQLiteWrapper::sharedManager().databasePath());
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(handle, oneFeed ? FeedPageSql : ReadingListSql, -1, &statement, nullptr);
    int feed = 0;
    for (auto _ : state) {
        std::string source;
        if (oneFeed) {
            source = sourceIdOf(feed++ % FeedCount).toStdString();
            // SQLITE_STATIC is sound here because `source` lives until the end of the iteration,
            // after the step loop and the reset have run.
            sqlite3_bind_text(statement, 1, source.data(), int(source.size()), SQLITE_STATIC);
        }
        int rows = 0;
        size_t bytes = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ++rows;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                benchmark::DoNotOptimize(sqlite3_column_text(statement, i));
                bytes += size_t(sqlite3_column_bytes(statement, i));
            }
        }
        // Reset readies the statement for the next iteration; the binding stays, and the feed case
        // binds a new source each time anyway.
        sqlite3_reset(statement);
        if (rows != 25)
            state.SkipWithError("a page holds fewer than 25 rows");
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_finalize(statement);
    sqlite3_close(handle);
}

void BM_WrapperReadingListPage(benchmark::State &state)
{
    wrapperPage(state, false);
}
void BM_RawReadingListPage(benchmark::State &state)
{
    rawPage(state, false);
}
void BM_WrapperFeedPage(benchmark::State &state)
{
    wrapperPage(state, true);
}
void BM_RawFeedPage(benchmark::State &state)
{
    rawPage(state, true);
}
BENCHMARK(BM_WrapperReadingListPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawReadingListPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WrapperFeedPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawFeedPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every benchmark here reports in milliseconds.
void printLine(const tavik::bench::SummaryReporter &reporter, const char *what,
               const std::string &ours, const std::string &raw, bool asRate)
{
    // Times are in milliseconds; a figure that is not positive drops the whole line.
    const double oursMs = reporter.realTime(ours);
    const double rawMs = reporter.realTime(raw);
    if (oursMs <= 0 || rawMs <= 0)
        return;
    // As a rate, 10,000 rows in 250 ms prints 40,000 rows/s; the overhead is the wrapper's time
    // over the raw one, so 300 ms against 250 ms prints x1.20.
    if (asRate)
        std::printf("summary: %s: wrapper %.0f rows/s, raw sqlite3 %.0f rows/s, overhead x%.2f\n",
                    what, InsertRows / (oursMs / 1000.0), InsertRows / (rawMs / 1000.0),
                    oursMs / rawMs);
    else
        std::printf("summary: %s: wrapper %.3f ms/page, raw sqlite3 %.3f ms/page, overhead x%.2f\n",
                    what, oursMs, rawMs, oursMs / rawMs);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Any argument Google Benchmark does not recognise ends the run with exit code 1 before a
    // benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    tavik::bench::SummaryReporter reporter;
    // The reporter keeps each benchmark's real time, which the summary lines read after every
    // benchmark has run.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printLine(reporter, "insert 10,000 articles in one transaction", "BM_WrapperInsert10k",
              "BM_RawInsert10k", true);
    printLine(reporter, "reading-list page of 25 from 100,000", "BM_WrapperReadingListPage",
              "BM_RawReadingListPage", false);
    printLine(reporter, "one feed's page of 25 from 100,000", "BM_WrapperFeedPage",
              "BM_RawFeedPage", false);
    return 0;
}
