// The main of the widget tests: like the common test main (a fresh HOME and
// XDG folders for every test), but with a QApplication, offscreen, and Qt
// WebEngine set up to run without a sandbox or GPU (as root in containers).
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {
class FreshHomeListener : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo &) override { tavik::test::resetTestHome(); }
};
} // namespace

int main(int argc, char **argv)
{
    // Both must be in place before the application object exists.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    tavik::test::resetTestHome();
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavik"));
    testing::UnitTest::GetInstance()->listeners().Append(new FreshHomeListener);
    return RUN_ALL_TESTS();
}
