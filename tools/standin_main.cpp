// tavik-standin: the stand-in reader service as a program, for the demo and
// for trying requests by hand. Listens on 127.0.0.1 only: it hands a sign-in
// code to anyone who asks and its shortener takes unsigned writes.

#include "tools/ReaderService.h"
#include "tools/SampleAccountGenerator.h"
#ifdef TAVIK_STANDIN_SHARING
#include "tools/sharing/SharingStandIns.h"
#endif

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

using namespace tavik;

int main(int argc, char **argv)
{
    // Must exist before the parser processes arguments and before any server starts.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavik-standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
        "standin", "Stand-in reader service with OAuth 2.0 provider, on 127.0.0.1."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("port"),
                                 QCoreApplication::translate("standin", "Port (default 8765)."));
    const QCommandLineOption seedOption(
        QStringLiteral("seed"),
        QCoreApplication::translate("standin", "Folder holding the seed feeds.json."),
        QStringLiteral("folder"), SampleAccountGenerator::defaultSeedFolder());
    const QCommandLineOption largeOption(
        QStringLiteral("large"),
        QCoreApplication::translate("standin", "A large account of FEEDSxITEMS, e.g. 200x50."),
        QStringLiteral("size"));
    const QCommandLineOption latencyOption(
        QStringLiteral("latency-ms"),
        QCoreApplication::translate("standin", "Delay every reply by this many milliseconds."),
        QStringLiteral("ms"), QStringLiteral("0"));
    parser.addOption(seedOption);
    parser.addOption(largeOption);
    parser.addOption(latencyOption);
    // Prints help or an error and exits for --help or an unknown option.
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    bool portOk = true;
    const QStringList positional = parser.positionalArguments();
    // Without an argument the port is 8765; text such as "abc" clears portOk, and 70000 parses but
    // is refused below.
    const uint port = positional.isEmpty() ? 8765 : positional.first().toUInt(&portOk);
    if (!portOk || port > 65535) {
        err << QCoreApplication::translate("standin", "Not a port: %1").arg(positional.first())
            << '\n';
        return 2;
    }

    std::unique_ptr<ReaderAccount> account;
    if (parser.isSet(largeOption)) {
        // "200x50" gives 200 feeds of 50 items; a missing part reads as 0, so "200" gives 200
        // feeds of none.
        const QStringList size = parser.value(largeOption).split(QLatin1Char('x'));
        account
            = SampleAccountGenerator::largeAccount(size.value(0).toInt(), size.value(1).toInt());
    } else {
        account = SampleAccountGenerator::fromSeedFolder(parser.value(seedOption), {});
    }
    if (!account) {
        err << QCoreApplication::translate("standin", "Cannot read the seed in %1")
                   .arg(parser.value(seedOption))
            << '\n';
        return 1;
    }
    // Counted before the account moves into the service and the pointer empties.
    const qsizetype items = account->items().size();

    ReaderService service(std::move(account));
    // A negative or unreadable value becomes 0.
    service.server().setReplyLatency(qMax(0, parser.value(latencyOption).toInt()));
    if (!service.start(quint16(port))) {
        err << QCoreApplication::translate("standin", "Cannot listen on 127.0.0.1:%1").arg(port)
            << '\n';
        return 1;
    }
    const QString base = service.url("").toString();
    // Only the second token is printed, for manual requests.
    const QPair<QString, QString> tokens = service.issueTokens();
    out << QCoreApplication::translate("standin", "Stand-in reader service on %1 (%2 items)")
               .arg(base)
               .arg(items)
        << '\n';
    out << QCoreApplication::translate("standin",
                                       "Loopback demo only: it hands out a sign-in code to anyone "
                                       "and its shortener takes unsigned writes.")
        << '\n';
#ifdef TAVIK_STANDIN_SHARING
    // Before the reader's own lines: the run script evaluates what it has
    // once the reader's line appears.
    SharingStandIns sharing;
    // If any sharing service fails, none of their exports print and the reader keeps running.
    if (sharing.start())
        sharing.printExports(out);
#endif
    // All five reader endpoint names point at the reader's single origin.
    for (const char *name : { "READER", "ATOM", "SHORTENER", "OAUTHACCOUNTS", "OAUTHAPI" })
        out << "export TAVIK_ENDPOINT_" << name << '=' << base << '\n';
    out << QCoreApplication::translate("standin", "Access token for manual requests: %1")
               .arg(tokens.second)
        << '\n';
    // exec blocks until the program quits, so unflushed lines could stay buffered out of reach of
    // a script reading them.
    out.flush();
    return app.exec();
}
