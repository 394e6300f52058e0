#include <QCoreApplication>
#include <QTextStream>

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
    return 0;
}
