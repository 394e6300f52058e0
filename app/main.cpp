#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavik"));
    QTextStream(stdout) << QCoreApplication::translate(
        "main",
        "Tavik: the support libraries are built (logging, JSON, regular expressions, keychain, "
        "cipher and encodings, network watcher).\nThe reader window is not built yet; there is "
        "nothing to show.\n");
    return 0;
}
