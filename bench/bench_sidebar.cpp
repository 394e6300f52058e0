// The sidebar's build for an account of 5,000 and of 50,000 feeds from the
// account's archived list replies, as at every start after the first: the
// time until the rows are in the tree, the longest the main thread went
// without serving its events meanwhile, and the peak resident memory of the
// build. The replies are made by the stand-in service's own writers.

#include "bench/ProcessMemory.h"
#include "bench/QuietPorts.h"
#include "data/archives/PersistentReplyArchive.h"
#include "data/reader/GoogleConnector.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/UserDefaults.h"
#include "support/crypto/Keychain.h"
#include "sync/Sidebar.h"
#include "sync/SidebarTreeBuilder.h"
#include "sync/SyncContext.h"
#include "sync/SyncState.h"
#include "tools/ReaderAccount.h"
#include "tools/ReaderListReplies.h"
#include "tools/SampleAccountGenerator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using namespace tavik;

namespace {

void archiveAccount(int feeds, ListReplyArchive &archive)
{
    const std::unique_ptr<ReaderAccount> account = SampleAccountGenerator::largeAccount(feeds, 1);
    archive.storeReply(QStringLiteral("allSubscriptions"),
                       QString::fromUtf8(ReaderListReplies::subscriptionList(*account)));
    archive.storeReply(QStringLiteral("unreadCounts"),
                       QString::fromUtf8(ReaderListReplies::unreadCounts(*account)));
    archive.storeReply(QStringLiteral("allTags"),
                       QString::fromUtf8(ReaderListReplies::tagList(*account)));
    archive.storeReply(QStringLiteral("subscriptionsOrder"),
                       QString::fromUtf8(ReaderListReplies::preferenceStreams(*account)));
}

struct Figures
{
    double buildMs = 0;
    double longestMainThreadStallMs = 0;
    double peakMb = 0;
    qsizetype feedRows = 0;
};

Figures build(GoogleConnector &connector)
{
    SyncState state;
    bench::QuietShell shell;
    bench::QuietList list;
    bench::QuietStatus status;
    SyncContext context(connector, state, Clock::system(), shell, list, status);
    Sidebar sidebar;
    for (const char *key : { "1", "2", "3", "4" })
        sidebar.addSection(QString::fromLatin1(key), QString::fromLatin1(key));
    context.sidebar = &sidebar;

    bench::resetPeakMemory();
    const long residentBefore = bench::statusField("VmRSS");
    Figures figures;
    QElapsedTimer clock;
    QElapsedTimer sinceTurn;
    // A timer that wants to run every millisecond: the longest gap between
    // its turns is the longest the main thread was kept from its events.
    QTimer turns;
    turns.setInterval(1);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        figures.longestMainThreadStallMs
            = std::max(figures.longestMainThreadStallMs, double(sinceTurn.nsecsElapsed()) / 1e6);
        sinceTurn.restart();
    });
    clock.start();
    sinceTurn.start();
    turns.start();
    SidebarTreeBuilder(context, SidebarSyncCalls(), nullptr).populateOutlineContents();
    QEventLoop loop;
    while (state.isBuildingSidebar.load())
        loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The handover itself is a stall too.
    figures.longestMainThreadStallMs
        = std::max(figures.longestMainThreadStallMs, double(sinceTurn.nsecsElapsed()) / 1e6);
    figures.buildMs = double(clock.nsecsElapsed()) / 1e6;
    turns.stop();
    figures.peakMb = double(bench::statusField("VmHWM") - residentBefore) / 1024;
    figures.feedRows = sidebar.getChildrenForNode(QStringLiteral("2")).size();
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    for (const char *name :
         { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" })
        qputenv(name, home.path().toUtf8());
    QCoreApplication app(argc, argv);
    Keychain::useMemoryBackend(true);
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.setString(QStringLiteral("googleIDHash"),
                       QStringLiteral("0123456789abcdef0123456789abcdef"));
    QVariantMap registered;
    for (const char *key :
         { "sidebaritems1", "sidebaritems11", "sidebaritems12", "sidebaritems13", "sidebaritems191",
           "sidebaritems19", "sidebaritems2", "sidebaritems3", "sidebaritems4" })
        registered.insert(QString::fromLatin1(key), true);
    defaults.registerDefaults(registered);

    for (const int feeds : { 5000, 50000 }) {
        auto archive = std::make_shared<PersistentReplyArchive>();
        archiveAccount(feeds, *archive);
        GoogleConnector connector;
        connector.setListReplyArchive(archive);
        const Figures figures = build(connector);
        if (figures.feedRows != feeds) {
            std::fprintf(stderr, "%d feeds gave %lld rows under FEEDS\n", feeds,
                         static_cast<long long>(figures.feedRows));
            return 1;
        }
        std::printf("summary: sidebar build, %d feeds: %.0f ms, main thread held at most "
                    "%.1f ms, peak %.0f MB above the start\n",
                    feeds, figures.buildMs, figures.longestMainThreadStallMs, figures.peakMb);
    }
    return 0;
}
