// The main of the widget tests: like the common test main (a fresh HOME and
// XDG folders for every test), but with a QApplication, offscreen, and Qt
// WebEngine set up to run without a sandbox or GPU (as root in containers).
#include "reading/ui/PreviewWebview.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // All of these must be in place before the application object exists.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    tavik::PreviewWebview::registerUrlScheme();

    tavik::test::resetTestHome();
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavik"));
    return tavik::test::runAllTestsThenQuit();
}
