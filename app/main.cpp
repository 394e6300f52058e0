#include "platform/MainThread.h"
#include "platform/ThreadRegistry.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace tavik;

namespace {

// Runs while the application object and everything the threads use are still
// alive: nobody may wait for the main thread any more, and every thread is
// asked to stop and given a bounded time to do so, so that the process ends
// even when one of them is stuck.
void quitSequence()
{
    MainThread::beginQuitting();
    ThreadRegistry::instance().stopAll(ThreadRegistry::DefaultExitWaitMs);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavik"));
    QTextStream out(stdout);
    out << QCoreApplication::translate(
        "main",
        "Tavik: the support libraries (logging, JSON, regular expressions, keychain, cipher, "
        "network watcher, HTTP, OAuth 2.0 sign-in) and the feed data layer (reader-service "
        "client, parsers, local store, offline queue) are built.\n"
        "The main window and synchronisation are not built yet; there is nothing to show.\n");
    const QString reader = qEnvironmentVariable("TAVIK_ENDPOINT_READER");
    if (!reader.isEmpty())
        out << QCoreApplication::translate("main", "Reader service: %1\n").arg(reader);
    out.flush();
    quitSequence();
    return 0;
}
