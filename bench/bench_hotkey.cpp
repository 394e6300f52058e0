// How long the window is held while it takes in a runaway description of
// the hot key from the desktop (40 MB over a private D-Bus, sent by a portal
// on a thread of its own, as the desktop's is in a process of its own), with
// the preferences shown: from the request of a binding until the cut
// description is taken. The answer is read off the main thread; the
// window's part should be a few milliseconds.
//
// Figures, over a timer that ticks every 5 ms on the main thread:
//   longest_work_ms  the main thread's own processor time between two ticks
//                    (what it worked; other programs' load stretches it
//                    less), the longest of all iterations;
//   longest_gap_ms   the wall-clock time between two ticks (which also shows
//                    a wait), the longest of all iterations.
// The time per iteration is the wall-clock time of the whole exchange.

#include "app/core/RegisteredDefaults.h"
#include "app/desktop/GlobalHotKey.h"
#include "app/preferences/PreferencesWindowController.h"
#include "bench/BenchSummary.h"
#include "platform/MainThread.h"
#include "platform/ThreadRegistry.h"
#include "platform/UserDefaults.h"
#include "tests/app/FakeGlobalShortcutsPortal.h"
#include "tests/app/PrivateBus.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QKeySequenceEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>

using namespace tavik;

namespace {

// The main thread's longest stretches while it spins, seen by a timer that
// ticks every few milliseconds.
class MainThreadGaps
{
public:
    MainThreadGaps()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_workedAtTick = threadTimeMs();
        m_sinceTick.start();
        m_timer.start(5);
    }

    // Counts what ran since the last tick, and no more.
    void stop()
    {
        if (!m_timer.isActive())
            return;
        m_timer.stop();
        tick();
    }

    double longestWorkMs() const { return m_longestWork; }
    double longestWallMs() const { return m_longestWall; }

private:
    void tick()
    {
        m_longestWall = std::max(m_longestWall, double(m_sinceTick.nsecsElapsed()) / 1e6);
        m_sinceTick.restart();
        const double worked = threadTimeMs();
        m_longestWork = std::max(m_longestWork, worked - m_workedAtTick);
        m_workedAtTick = worked;
    }

    static double threadTimeMs()
    {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    }

    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    double m_workedAtTick = 0;
    double m_longestWork = 0;
    double m_longestWall = 0;
};

bool spinUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

void BM_RunawayHotKeyDescription(benchmark::State &state)
{
    UserDefaults::resetStandardUserDefaultsForTests();
    RegisteredDefaults::registerIn(UserDefaults::standardUserDefaults());
    test::PrivateBus bus;
    if (bus.address().isEmpty()) {
        state.SkipWithError("dbus-daemon could not be started");
        return;
    }
    test::PortalOnItsOwnThread desktop(bus.connect());
    if (!desktop.portal->start()) {
        state.SkipWithError("the portal's name could not be taken");
        return;
    }
    GlobalHotKey hotKey(bus.connect(), {});
    PreferencesWindowController shown(UserDefaults::standardUserDefaults());
    shown.setHotKey(&hotKey);
    shown.beginSheet();
    if (!spinUntil([&] { return shown.shortcutRecorder()->isEnabled(); }, 10000)) {
        state.SkipWithError("the portal never answered");
        return;
    }
    // Two descriptions in turn: only a changed one is taken.
    const qsizetype size = qsizetype(state.range(0)) << 20;
    const QString runaways[] = { QString(size, QLatin1Char('k')), QString(size, QLatin1Char('j')) };
    double longestWork = 0;
    double longestGap = 0;
    int turn = 0;
    for (auto _ : state) {
        const QString &runaway = runaways[turn++ % 2];
        QMetaObject::invokeMethod(
            desktop.portal.get(), [&] { desktop.portal->userChoice = runaway; },
            Qt::BlockingQueuedConnection);
        bool taken = false;
        QElapsedTimer exchange;
        MainThreadGaps gaps;
        const QMetaObject::Connection done
            = QObject::connect(&hotKey, &GlobalHotKey::bindingChanged, [&] {
                  gaps.stop();
                  taken = true;
              });
        exchange.start();
        hotKey.requestBinding(Qt::CTRL | Qt::ALT | Qt::Key_T);
        const bool answered = spinUntil([&] { return taken; }, 120000);
        state.SetIterationTime(double(exchange.nsecsElapsed()) / 1e9);
        QObject::disconnect(done);
        if (!answered) {
            state.SkipWithError("the description never came");
            return;
        }
        longestWork = std::max(longestWork, gaps.longestWorkMs());
        longestGap = std::max(longestGap, gaps.longestWallMs());
    }
    state.counters["longest_work_ms"] = longestWork;
    state.counters["longest_gap_ms"] = longestGap;
}

} // namespace

BENCHMARK(BM_RunawayHotKeyDescription)
    ->Arg(40)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    for (const auto &[variable, folder] : { std::pair { "HOME", "" },
                                            { "XDG_DATA_HOME", "/data" },
                                            { "XDG_CONFIG_HOME", "/config" },
                                            { "XDG_CACHE_HOME", "/cache" } })
        qputenv(variable, (home.path() + QString::fromLatin1(folder)).toUtf8());
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavik"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const char *const name = "BM_RunawayHotKeyDescription";
    if (reporter.realTime(name) > 0)
        std::printf("summary: a 40 MB hot-key description taken in %.0f ms; the window's thread "
                    "worked at most %.1f ms at a stretch and was held at most %.1f ms\n",
                    reporter.realTime(name), reporter.counter(name, "longest_work_ms"),
                    reporter.counter(name, "longest_gap_ms"));
    MainThread::beginQuitting();
    ThreadRegistry::instance().stopAll(-1);
    return 0;
}
