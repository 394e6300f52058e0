// The article list and the article view: a 25-row page as the list reads it
// (statement, rows to articles with the photo-link scan, insert into the list
// model) from a store of 100,000 articles over 200 feeds, beside the raw
// sqlite3 run of the same statement reading every column: the reading list's
// first page, one feed's first page and a next page deep in the reading list.
// And one article rendered through the default design.

#include "bench/ArticleRowGenerator.h"
#include "bench/BenchSummary.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/UserDefaults.h"
#include "reading/ArticleListModel.h"
#include "reading/ArticleListStatements.h"
#include "reading/ArticleRenderer.h"
#include "reading/ArticleRows.h"
#include "reading/DesignLookup.h"
#include "reading/PhotoLinks.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

using namespace tavik;
using namespace tavik::bench;

namespace {

// Articles inserted into the temporary store before any page is read.
constexpr int StoreRows = 100000;
// Offset of the row whose sort position starts the deep next page.
constexpr int DeepRow = 5000;

// One clause orders the measured statements, the deep-row query and the page reading, so the
// cursor built from that row agrees with the order of the page after it.
const SortClause ByDate = SortClause::forKey(false, QString(), false, false);

// Lazily built singleton that owns the temporary store. Every benchmark calls instance() before
// its loop, so the environment setup, filling 100,000 rows and building the statements all stay
// untimed.
class Environment
{
public:
    static Environment &instance()
    {
        static Environment environment;
        return environment;
    }

    // The statement of each measured page.
    ListStatement readingListFirst;
    // Built anew on each call rather than cached. The feed benchmarks call it every iteration, so
    // building the statement is part of their figure.
    ListStatement feedFirst(int feed) const
    {
        const QString stream = sourceIdOf(feed);
        return ArticleListStatements::firstPage(StreamKind::SingleFeed, stream, ByDate,
                                                unreadFilter(false));
    }
    ListStatement readingListDeep;

private:
    Environment()
    {
        // The data, config and cache locations point into the temporary directory before
        // UserDefaults or the database are touched below. m_dir, as a member, already exists when
        // the constructor body runs.
        qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_CACHE_HOME", (m_dir.path() + QStringLiteral("/cache")).toUtf8());
        UserDefaults::standardUserDefaults().setString(
            QStringLiteral("googleIDHash"), QStringLiteral("CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC"));
        // Reloaded only after the environment variables and the setting are in place.
        SQLiteWrapper::sharedManager().reloadDB();
        // The store is filled before the statements are built; the deep row below has to exist.
        fill();
        readingListFirst = ArticleListStatements::firstPage(
            StreamKind::AllItems, StreamIds::ReadingList, ByDate, unreadFilter(false));
        // The position after row DeepRow, as paging would have reached it.
        const EGODatabaseResult row = SQLiteWrapper::sharedManager().executeQuery(
            QStringLiteral("SELECT *, quote(published) AS %1 FROM articles WHERE isLink = 0 AND "
                           "isPost = 0 ORDER BY %2 LIMIT 1 OFFSET %3")
                .arg(ArticleListStatements::SortKeyColumn, ByDate.orderBy())
                .arg(DeepRow));
        // The query reads the row at OFFSET 5000, the 5,001st in ByDate order, with the sort key
        // added under SortKeyColumn. The next page starts after that row. The first arg call fills
        // %1 and %2 and the second fills %3. Only the statement part of nextPage's result is kept.
        readingListDeep = ArticleListStatements::nextPage(
                              StreamKind::AllItems, StreamIds::ReadingList, ByDate,
                              unreadFilter(false), PageCursor::afterRow(row.rowAtIndex(0), ByDate))
                              .statement;
    }

    void fill() { insertRowsRaw(SQLiteWrapper::sharedManager().databasePath(), StoreRows, 3); }

    // The only data member. Environment is a function-local static, so the directory is removed
    // when the process exits.
    QTemporaryDir m_dir;
};

// The list's page: statement, articles with photo links, model insert.
void listPage(benchmark::State &state, const std::function<ListStatement(int)> &statementFor)
{
    Environment::instance();
    // Built once, outside the timed loop.
    const PhotoLinks photoLinks;
    int iteration = 0;
    for (auto _ : state) {
        // The counter lets feedFirst cycle through feeds: iteration 0 and iteration FeedCount both
        // read feed 0.
        const ListStatement statement = statementFor(iteration++);
        // A fresh model per page, so the count check sees exactly one page's articles.
        ArticleListModel model;
        const ArticlePage page = ArticleRows::runFirstPage(statement, ByDate, photoLinks);
        model.addObjects(page.articles);
        if (model.count() != ArticleListStatements::PageSize)
            state.SkipWithError("a page holds fewer than 25 rows");
    }
}

// The same statement through the raw C API, reading every column's text.
// Each statement text is prepared once and reset after its page, as the
// store keeps its prepared statements: preparing per page would charge the
// raw side a cost the program does not pay.
void rawPage(benchmark::State &state, const std::function<ListStatement(int)> &statementFor)
{
    Environment::instance();
    // A separate raw connection to the same database file as the store.
    sqlite3 *handle = openRaw(SQLiteWrapper::sharedManager().databasePath());
    std::map<QString, sqlite3_stmt *> preparedBySql;
    int iteration = 0;
    for (auto _ : state) {
        const ListStatement statement = statementFor(iteration++);
        // operator[] inserts a null slot the first time an SQL text appears, and prepare writes
        // straight into that slot, so later iterations reuse the prepared statement.
        sqlite3_stmt *&prepared = preparedBySql[statement.sql];
        if (!prepared
            && sqlite3_prepare_v2(handle, statement.sql.toUtf8().constData(), -1, &prepared,
                                  nullptr)
                != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(handle));
            break;
        }
        std::vector<QByteArray> texts;
        // Every parameter's UTF-8 text is built before binding, and the vector is not resized
        // afterwards. SQLITE_STATIC requires those buffers to stay valid until the reset below.
        for (const QVariant &value : statement.parameters)
            texts.push_back(value.toString().toUtf8());
        for (int i = 0; i < int(texts.size()); ++i) {
            const QVariant &value = statement.parameters.at(i);
            // Doubles and 64-bit integers are bound natively and anything else as text. sqlite3
            // parameter indexes start at 1.
            if (value.typeId() == QMetaType::Double)
                sqlite3_bind_double(prepared, i + 1, value.toDouble());
            else if (value.typeId() == QMetaType::LongLong)
                sqlite3_bind_int64(prepared, i + 1, value.toLongLong());
            else
                sqlite3_bind_text(prepared, i + 1, texts[i].constData(), int(texts[i].size()),
                                  SQLITE_STATIC);
        }
        int rows = 0;
        // Stepping stops at the first result that is not SQLITE_ROW, so an error ends the page
        // like completion; the row count then catches a short page.
        while (sqlite3_step(prepared) == SQLITE_ROW) {
            ++rows;
            // sqlite3_column_text makes sqlite convert every column to text, the per-column cost
            // the comment above describes.
            for (int c = 0; c < sqlite3_column_count(prepared); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(prepared, c));
        }
        // Reset and cleared bindings let the cached statement run again on the next iteration.
        sqlite3_reset(prepared);
        sqlite3_clear_bindings(prepared);
        if (rows != ArticleListStatements::PageSize)
            state.SkipWithError("a page holds fewer than 25 rows");
    }
    // Every cached statement is finalized before closing, because sqlite3_close refuses a
    // connection that still has statements open.
    for (const auto &[sql, prepared] : preparedBySql)
        sqlite3_finalize(prepared);
    sqlite3_close(handle);
}

ListStatement readingListFirst(int)
{
    return Environment::instance().readingListFirst;
}
// Cycles through FeedCount feeds, one per iteration.
ListStatement feedFirst(int iteration)
{
    return Environment::instance().feedFirst(iteration % FeedCount);
}
ListStatement readingListDeep(int)
{
    return Environment::instance().readingListDeep;
}

void BM_ListReadingListFirstPage(benchmark::State &state)
{
    listPage(state, readingListFirst);
}
void BM_RawReadingListFirstPage(benchmark::State &state)
{
    rawPage(state, readingListFirst);
}
void BM_ListFeedFirstPage(benchmark::State &state)
{
    listPage(state, feedFirst);
}
void BM_RawFeedFirstPage(benchmark::State &state)
{
    rawPage(state, feedFirst);
}
void BM_ListReadingListDeepNextPage(benchmark::State &state)
{
    listPage(state, readingListDeep);
}
void BM_RawReadingListDeepNextPage(benchmark::State &state)
{
    rawPage(state, readingListDeep);
}
// Wall-clock time is measured, so time spent waiting on database I/O counts along with CPU time.
BENCHMARK(BM_ListReadingListFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawReadingListFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListFeedFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawFeedFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListReadingListDeepNextPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawReadingListDeepNextPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// One article of about 8 KB through the default design, images cached.
void BM_RenderArticle(benchmark::State &state)
{
    // The design and its template are looked up once, outside the timed loop.
    const DesignLookup::Design design
        = DesignLookup::find(QString::fromLatin1(DesignLookup::DefaultDesignName));
    const QString templateText = DesignLookup::readTemplate(design.templatePath);
    RowGenerator generator(4);
    const ArticleRow row = generator.row(1);
    ArticlePtr article = Article::createDetached();
    article->setTitle(row.values.at(16).toString());
    // The appended image, whose URL contains an escaped ampersand, gives the render at least one
    // image to pass through the cache callbacks.
    article->setContent(row.values.at(18).toString()
                        + QStringLiteral("<img src=\"http://img.example/a.png?w=1&amp;h=2\">"));
    article->setLinkurl(row.values.at(21).toString());
    ArticleRenderer::Settings settings;
    settings.cacheImages = true;
    // The first callback answers true for any URL, the second maps every URL to one fixed local
    // address, and the third ignores its argument, so no image handling depends on real files.
    const ArticleRenderer::ImageCache cache {
        [](const QString &) { return true; },
        [](const QString &) { return QStringLiteral("tvkpreview://local/images/X"); },
        [](const QString &) {}
    };
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ArticleRenderer::render(*article, templateText, settings, cache).html);
}
BENCHMARK(BM_RenderArticle)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Prints milliseconds per page for the list path and the raw path, and their ratio. Nothing is
// printed if either time is missing or zero: 1.2 ms against 0.4 ms prints x3.00.
void printPage(const SummaryReporter &reporter, const char *what, const std::string &ours,
               const std::string &raw)
{
    const double oursMs = reporter.realTime(ours);
    const double rawMs = reporter.realTime(raw);
    if (oursMs <= 0 || rawMs <= 0)
        return;
    std::printf("summary: %s: list %.3f ms/page, raw sqlite3 %.3f ms/page, ratio x%.2f\n", what,
                oursMs, rawMs, oursMs / rawMs);
}

} // namespace

int main(int argc, char **argv)
{
    // The Qt application object exists before the environment and the database are set up.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printPage(reporter, "reading list, first page of 25 from 100,000", "BM_ListReadingListFirstPage",
              "BM_RawReadingListFirstPage");
    printPage(reporter, "one feed, first page of 25 from 100,000", "BM_ListFeedFirstPage",
              "BM_RawFeedFirstPage");
    printPage(reporter, "reading list, next page after row 5,000", "BM_ListReadingListDeepNextPage",
              "BM_RawReadingListDeepNextPage");
    // BM_RenderArticle is registered in microseconds, so this figure is microseconds per render.
    const double renderUs = reporter.realTime("BM_RenderArticle");
    if (renderUs > 0)
        std::printf("summary: one article rendered through the default design: %.1f us\n",
                    renderUs);
    return 0;
}
