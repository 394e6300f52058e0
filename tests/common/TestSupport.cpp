/*
 * Gives each test a fresh temporary home and a way to wait on the event loop. resetTestHome runs
 * once before GoogleTest starts, and again at the start of every test through the listener that
 * runAllTestsThenQuit appends. The home lives in one static slot, so the previous folder goes away
 * only when the next one replaces it.
 */
#include "tests/common/TestSupport.h"

#include "platform/MainThread.h"
#include "platform/ThreadRegistry.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace tavik::test {

namespace {
class FreshHomeListener : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo &) override
    {
        resetTestHome();
        // Quitting is process-wide and cuts every transfer: a test that began
        // it must not leave the next one unable to fetch.
        MainThread::resetQuittingForTests();
    }
};

std::unique_ptr<QTemporaryDir> &currentHome()
{
    // A function-local static, created on first use and empty until the first reset.
    static std::unique_ptr<QTemporaryDir> home;
    return home;
}
} // namespace

bool spinUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        // The condition is checked once more after the deadline, so one that became true during
        // the last pass still counts.
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
        QThread::msleep(1);
    }
    return true;
}

void spinFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

QString testHome()
{
    return currentHome() ? currentHome()->path() : QString();
}

void resetTestHome()
{
    // Before the old home goes: the old defaults write what they still hold
    // into it, and the next use finds the new one.
    UserDefaults::resetStandardUserDefaultsForTests();
    auto dir
        = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tavik-test-XXXXXX"));
    const QString root = dir->path();
    const struct
    {
        const char *name;
        const char *sub;
    } folders[] = {
        { "HOME", "" },
        { "XDG_CONFIG_HOME", "/.config" },
        { "XDG_DATA_HOME", "/.local/share" },
        { "XDG_CACHE_HOME", "/.cache" },
        { "XDG_STATE_HOME", "/.local/state" },
        { "XDG_RUNTIME_DIR", "/.runtime" },
    };
    for (const auto &folder : folders) {
        const QString path = root + QString::fromLatin1(folder.sub);
        QDir().mkpath(path);
        qputenv(folder.name, path.toUtf8());
    }
    // Owner-only, as XDG_RUNTIME_DIR must be; mkpath left the folder at the umask's mode.
    QFile::setPermissions(root + QStringLiteral("/.runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The old QTemporaryDir is destroyed here and removes the previous home, after the variables
    // already point at the new one.
    currentHome() = std::move(dir);
}

int runAllTestsThenQuit()
{
    // GoogleTest takes ownership of the listener.
    testing::UnitTest::GetInstance()->listeners().Append(new FreshHomeListener);
    const int result = RUN_ALL_TESTS();
    MainThread::beginQuitting();
    ThreadRegistry::instance().stopAll(-1);
    return result;
}

} // namespace tavik::test
