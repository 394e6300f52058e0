// The one test main: a fresh temporary HOME and XDG folders for every test,
// and the Qt application object that main-thread hand-offs need.
#include "platform/MainThread.h"
#include "platform/ThreadRegistry.h"
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {
class FreshHomeListener : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo &) override
    {
        tavik::test::resetTestHome();
        // Quitting is process-wide and cuts every transfer: a test that began
        // it must not leave the next one unable to fetch.
        tavik::MainThread::resetQuittingForTests();
    }
};
} // namespace

int main(int argc, char **argv)
{
    tavik::test::resetTestHome();
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavik"));
    testing::UnitTest::GetInstance()->listeners().Append(new FreshHomeListener);
    const int result = RUN_ALL_TESTS();
    // Quit as the program does: workers still finishing a test's abandoned
    // request are asked to stop and joined while the application object
    // and the statics they use are still alive.
    tavik::MainThread::beginQuitting();
    tavik::ThreadRegistry::instance().stopAll(-1);
    return result;
}
