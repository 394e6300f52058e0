// The main of the window's tests: a fresh HOME and XDG folders for every
// test, a QApplication offscreen, the preview's scheme registered before the
// application exists, and the program's threads stopped at the end.
#include "app/MainWindowController.h"
#include "platform/MainThread.h"
#include "platform/ThreadRegistry.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {
class FreshHomeListener : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo &) override
    {
        tavik::test::resetTestHome();
        tavik::MainThread::resetQuittingForTests();
    }
};
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    tavik::MainWindowController::registerSchemes();

    tavik::test::resetTestHome();
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavik"));
    testing::UnitTest::GetInstance()->listeners().Append(new FreshHomeListener);
    const int result = RUN_ALL_TESTS();
    tavik::MainThread::beginQuitting();
    tavik::ThreadRegistry::instance().stopAll(-1);
    return result;
}
