// Start-up to a filled window, offscreen, over the real window: a first run
// signs in against the stand-in service (200 feeds in 10 folders, the seed's
// tags) and syncs, which leaves the archives, the stored authorisation (in the
// memory keychain) and "googleIDHash" behind; then the service stops, so the
// endpoints point at a closed loopback port and every start takes the stored
// data path alone. Qt WebEngine's one-time start happened in that first run.
//
// Each timed start creates a new MainWindowController and measures
//   (1) from its creation until the sidebar is filled (the reading list and
//       the last feed in the outline), and
//   (2) from the engine's selection of the saved row (made after its fixed
//       0.75 s) until that row's first page is in the list,
// with the store's articles deleted ("empty") and with 100,000 generated
// articles over the account's feeds ("100k"), alternating, several times;
// the medians are printed with their ratio, and the peak resident memory of
// this process during the start (the web views' own processes not counted).
//
// Usage: bench_startup [repetitions] (default 5).

#include "app/window/MainWindowController.h"
#include "bench/ArticleRowGenerator.h"
#include "bench/ProcessMemory.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/MainThread.h"
#include "platform/ThreadRegistry.h"
#include "platform/UserDefaults.h"
#include "reading/ArticleListController.h"
#include "reading/ArticleListModel.h"
#include "support/crypto/Keychain.h"
#include "sync/Sidebar.h"
#include "sync/SyncContext.h"
#include "sync/SyncEngine.h"
#include "tools/ReaderRoute.h"
#include "tools/ReaderService.h"
#include "tools/SampleAccountGenerator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

using namespace tavik;

namespace {

constexpr int Feeds = 200;
constexpr int StoreArticles = 100000;
constexpr int TimeoutMs = 120000;

constexpr const char *EndpointVariables[] = {
    "TAVIK_ENDPOINT_READER",        "TAVIK_ENDPOINT_ATOM",         "TAVIK_ENDPOINT_SHORTENER",
    "TAVIK_ENDPOINT_OAUTHACCOUNTS", "TAVIK_ENDPOINT_ACCOUNTLOGIN", "TAVIK_ENDPOINT_OAUTHAPI",
};

// Runs the main thread's events until `done`, checking it every
// millisecond; false after `timeoutMs`.
bool serveUntil(const std::function<bool()> &done, int timeoutMs = TimeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QElapsedTimer clock;
    clock.start();
    bool reached = false;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) {
            reached = true;
            loop.quit();
        } else if (clock.elapsed() > timeoutMs) {
            loop.quit();
        }
    });
    check.start(1);
    loop.exec();
    return reached;
}

void pause(int ms)
{
    serveUntil([] { return false; }, ms);
}

// The resident-memory figures of this process, in KB, from /proc.
MainWindowController::Options options()
{
    MainWindowController::Options options;
    options.launchModifiers = [] { return Qt::KeyboardModifiers(); };
    options.quit = [] {};
    options.launchDetached = [](const QString &) { return true; };
    options.openUrl = [](const QUrl &) {};
    options.installFileLogger = false;
    // Timer threads would outlive their window in one process.
    options.startTimerThreads = false;
    return options;
}

// Waits for the engine to rest, then closes the window.
void closeWindow(std::unique_ptr<MainWindowController> &controller)
{
    serveUntil([&] { return controller->engine().isIdle(); });
    controller->articleList().waitForWorkers();
    controller.reset();
    pause(200);
}

// The first start: the sheet signs in against the stand-in and the first
// cycle stores the account. Answers the feeds' stream ids.
QStringList signInOnce(ReaderService &service)
{
    auto controller = std::make_unique<MainWindowController>(options());
    controller->theWindow()->resize(1200, 800);
    const auto articles = [] {
        const EGODatabaseResult result = SQLiteWrapper::sharedManager().executeQuery(
            QStringLiteral("select count(*) from articles"));
        return result.count() ? result.rowAtIndex(0).intForColumnIndex(0) : 0;
    };
    if (!serveUntil([&] {
            return !controller->engine().fullCacheCycle().isRunning() && articles() > 0
                && controller->engine().isIdle() && !controller->selectedNodeKey().isEmpty();
        })) {
        std::fprintf(stderr, "the first start did not sign in and sync\n");
        return {};
    }
    pause(1000);
    closeWindow(controller);
    QStringList feeds;
    service.withState([&](ReaderServiceState &state) {
        for (const SampleFeed &feed : state.account->feeds())
            feeds.append(feed.streamId);
    });
    return feeds;
}

// The store's articles: none, or `count` generated ones over `feeds`.
void fillStore(const QStringList &feeds, int count)
{
    const QString path = SQLiteWrapper::sharedManager().databasePath();
    sqlite3 *handle = bench::openRaw(path);
    sqlite3_exec(handle, "DELETE FROM articles", nullptr, nullptr, nullptr);
    sqlite3_close(handle);
    if (count == 0)
        return;
    QHash<QString, QString> streamOf;
    for (int feed = 0; feed < bench::FeedCount; ++feed)
        streamOf.insert(bench::sourceIdOf(feed), feeds.at(feed % feeds.size()));
    bench::insertRowsRaw(path, count, 7, [&streamOf](bench::ArticleRow &row) {
        // subscriptionID, feedID and sourceID name one of the account's feeds.
        const QString stream = streamOf.value(row.values.at(15).toString());
        for (const int column : { 10, 13, 15 }) {
            row.values[column] = stream;
            row.utf8[column] = stream.toStdString();
        }
    });
}

struct StartFigures
{
    double sidebarMs = 0;
    double firstPageMs = 0;
    long peakKb = 0;
    qsizetype listed = 0;
};

std::optional<StartFigures> timedStart(const QString &lastFeed)
{
    bench::resetPeakMemory();
    QElapsedTimer clock;
    clock.start();
    auto controller = std::make_unique<MainWindowController>(options());
    controller->theWindow()->resize(1200, 800);
    StartFigures figures;
    Sidebar &sidebar = controller->sidebar();
    if (!serveUntil([&] {
            return sidebar.nodeForKey(SyncContext::ReadingList) && sidebar.nodeForKey(lastFeed);
        })) {
        std::fprintf(stderr, "the sidebar was not filled\n");
        return std::nullopt;
    }
    figures.sidebarMs = double(clock.nsecsElapsed()) / 1e6;

    // The selection is timed where the sidebar announces it: a first page
    // from an empty store is in the list before a poll would see either.
    ArticleListController &list = controller->articleList();
    std::optional<quint64> selectedAt;
    quint64 generationBefore = 0;
    const auto noteSelection = [&] {
        if (!selectedAt && !controller->selectedNodeKey().isEmpty()) {
            selectedAt = quint64(clock.nsecsElapsed());
            generationBefore = list.generation();
        }
    };
    noteSelection();
    QObject::connect(&sidebar, &Sidebar::selectionChanged, &sidebar, noteSelection);
    if (!serveUntil([&] { return selectedAt.has_value(); })) {
        std::fprintf(stderr, "no saved row was selected\n");
        return std::nullopt;
    }
    // The load's generation begins on the main thread; the page is in the
    // list when its worker has handed it over.
    if (!serveUntil(
            [&] { return list.generation() != generationBefore && !list.isLoadingArticles(); })) {
        std::fprintf(stderr, "the first page did not arrive\n");
        return std::nullopt;
    }
    const quint64 listedAt = quint64(clock.nsecsElapsed());
    figures.firstPageMs = double(listedAt - *selectedAt) / 1e6;
    figures.peakKb = bench::statusField("VmHWM");
    figures.listed = controller->articlesArrayController().count();
    closeWindow(controller);
    return figures;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Series
{
    std::vector<double> sidebar;
    std::vector<double> firstPage;
    std::vector<double> peakMb;
    qsizetype listed = 0;
};

void printFigure(const char *what, double ours, double empty, const char *unit)
{
    std::printf("summary: %s: 100k %.1f %s, empty store %.1f %s, ratio x%.2f\n", what, ours, unit,
                empty, unit, empty > 0 ? ours / empty : 0.0);
}

int run(int repetitions)
{
    Keychain::useMemoryBackend(true);
    ReaderService service(SampleAccountGenerator::largeAccount(Feeds, 2));
    if (!service.start()) {
        std::fprintf(stderr, "the stand-in service did not start\n");
        return 1;
    }
    const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(service.port());
    for (const char *name : EndpointVariables)
        qputenv(name, origin);
    const QStringList feeds = signInOnce(service);
    // The closed port: whatever the engine asks from now on fails at once.
    service.stop();
    if (feeds.isEmpty())
        return 1;
    const QString lastFeed = feeds.last();

    Series series[2]; // empty, 100k
    for (int repetition = 0; repetition < repetitions; ++repetition) {
        for (int store = 0; store < 2; ++store) {
            fillStore(feeds, store ? StoreArticles : 0);
            const std::optional<StartFigures> figures = timedStart(lastFeed);
            if (!figures)
                return 1;
            std::printf("run %d, %s store: sidebar %.1f ms, first page %.1f ms (%lld rows), "
                        "peak RSS %.1f MB\n",
                        repetition + 1, store ? "100k" : "empty", figures->sidebarMs,
                        figures->firstPageMs, static_cast<long long>(figures->listed),
                        double(figures->peakKb) / 1024.0);
            std::fflush(stdout);
            series[store].sidebar.push_back(figures->sidebarMs);
            series[store].firstPage.push_back(figures->firstPageMs);
            series[store].peakMb.push_back(double(figures->peakKb) / 1024.0);
            series[store].listed = figures->listed;
        }
    }
    printFigure("creation to sidebar filled (median)", median(series[1].sidebar),
                median(series[0].sidebar), "ms");
    printFigure("saved row selected to first page listed (median)", median(series[1].firstPage),
                median(series[0].firstPage), "ms");
    printFigure("peak resident memory during start (median)", median(series[1].peakMb),
                median(series[0].peakMb), "MB");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // All of these must be in place before the application object exists.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    MainWindowController::registerSchemes();
    QTemporaryDir home;
    for (const auto &[variable, folder] : { std::pair { "HOME", "" },
                                            { "XDG_DATA_HOME", "/data" },
                                            { "XDG_CONFIG_HOME", "/config" },
                                            { "XDG_CACHE_HOME", "/cache" } })
        qputenv(variable, (home.path() + QString::fromLatin1(folder)).toUtf8());
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavik"));
    const int repetitions = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int result = run(repetitions);
    MainThread::beginQuitting();
    ThreadRegistry::instance().stopAll(-1);
    return result;
}
