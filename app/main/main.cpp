#include "app/desktop/DBusInterface.h"
#include "app/desktop/DesktopShell.h"
#include "app/desktop/InstanceClaim.h"
#include "app/window/MainWindowController.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace {

// Said on stderr, and in an alert where someone can see one.
int refuseToStart(const QString &text)
{
    std::fputs(qPrintable(QStringLiteral("tavik: ") + text + QLatin1Char('\n')), stderr);
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        QMessageBox alert(QMessageBox::Critical, QStringLiteral("Tavik"), text);
        alert.exec();
    }
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Before the defaults are read: a relaunched process lets its parent
    // write them out first.
    const bool relaunched = tavik::MainWindowController::waitForRelaunchingProcess();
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
    using tavik::InstanceClaim;
    const InstanceClaim::Outcome outcome = InstanceClaim::claimOrHandOver(
        scripting, bus, request, relaunched ? InstanceClaim::RelaunchNameWaitMs : 0);
    if (outcome == InstanceClaim::Outcome::HandedOver)
        return 0;
    if (outcome != InstanceClaim::Outcome::Run)
        return refuseToStart(InstanceClaim::failureText(outcome));

    tavik::MainWindowController controller;
    controller.desktopShell().attach(&scripting);
    if (!scripting.enqueue(request))
        std::fputs(qPrintable(QStringLiteral("tavik: ")
                              + QCoreApplication::translate(
                                  "InstanceClaim", "The request is longer than Tavik takes.")
                              + QLatin1Char('\n')),
                   stderr);
    return app.exec();
}
