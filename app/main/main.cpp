#include "app/desktop/DBusInterface.h"
#include "app/desktop/DesktopShell.h"
#include "app/window/MainWindowController.h"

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
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tavik.Tavik"));

    // One instance per session: a second one hands its request over and ends.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    tavik::DBusInterface scripting(bus);
    const tavik::DBusInterface::Request request
        = tavik::DBusInterface::requestForArguments(app.arguments().mid(1));
    if (!scripting.claim() && tavik::DBusInterface::forward(bus, request))
        return 0;

    tavik::MainWindowController controller;
    controller.desktopShell().attach(&scripting);
    scripting.enqueue(request);
    return app.exec();
}
