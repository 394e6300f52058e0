#include "app/MainWindowController.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // Before the defaults are read: a relaunched process lets its parent
    // write them out first.
    tavik::MainWindowController::waitForRelaunchingProcess();
    tavik::MainWindowController::registerSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavik"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tavik"));
    tavik::MainWindowController controller;
    return app.exec();
}
