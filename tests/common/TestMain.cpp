// The one test main: a fresh temporary HOME and XDG folders for every test,
// and the Qt application object that main-thread hand-offs need.
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    tavik::test::resetTestHome();
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavik"));
    return tavik::test::runAllTestsThenQuit();
}
