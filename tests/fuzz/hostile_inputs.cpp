// Hostile replies against every reader of outside data: deep nesting, a
// 200 MB string, entity bombs, invalid UTF-8, NUL bytes, and the inputs that
// once made a parser's work grow with the square of its size. Each case runs
// in a child process of its own, so that its peak memory is its own; the
// program prints one line per case: time, peak resident memory, and what the
// reader made of the input. A case that does not end within two minutes is
// reported as such. HOSTILE_MB sets the size of the huge strings (200 MB).
//
//   build/tests/fuzz/hostile_inputs [substring of case names]

#include "data/images/ImageCachePort.h"
#include "data/parsers/ItemDetailsParser.h"
#include "data/parsers/ItemIdListParser.h"
#include "data/parsers/PostsParser.h"
#include "data/parsers/SubscriptionParser.h"
#include "data/parsers/TagListParser.h"
#include "data/records/TextCleanup.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/JSON/SBJson.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tavik;

namespace {

// HOSTILE_MB counts millions of bytes, so HOSTILE_MB=5 gives 5,000,000; a value that does not read
// as a number gives 0.
const qsizetype kHugeString = qEnvironmentVariableIsSet("HOSTILE_MB")
    ? qEnvironmentVariableIntValue("HOSTILE_MB") * 1000 * 1000
    : 200 * 1000 * 1000;

// The piece is laid end to end `times` times, so "[" with 1,000,000 gives a 1,000,000-byte input.
QByteArray repeated(const QByteArray &piece, qsizetype times)
{
    return piece.repeated(times);
}

// A prolog with no root, which cases put in front of a reply. Each level names the one below ten
// times, so &lol9; stands for 10^9 copies of the 30-character lol text, some 3*10^10 characters if
// a reader expands it.
const QByteArray kBomb = R"(<?xml version="1.0"?>
<!DOCTYPE lolz [<!ENTITY lol "lollollollollollollollollollol">
<!ENTITY lol1 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
<!ENTITY lol2 "&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;">
<!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">
<!ENTITY lol4 "&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;">
<!ENTITY lol5 "&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;">
<!ENTITY lol6 "&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;">
<!ENTITY lol7 "&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;">
<!ENTITY lol8 "&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;">
<!ENTITY lol9 "&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;">
]>)";

// The gr prefix declared here is the one the crawl-timestamp attribute of atomEntry() uses;
// atomReply() closes this root.
const QByteArray kFeedOpen = R"(<feed xmlns="http://www.w3.org/2005/Atom" )"
                             R"(xmlns:gr="http://www.google.com/schemas/reader/atom/">)";

// Title and content go in as raw bytes, unescaped, so a case can put markup, entity references,
// NULs or invalid UTF-8 into them.
QByteArray atomEntry(const QByteArray &title, const QByteArray &content)
{
    return "<entry gr:crawl-timestamp-msec=\""
        + QByteArray::number(QDateTime::currentMSecsSinceEpoch())
        + "\"><id>tag:google.com,2005:reader/item/00000000000000ff</id><title>" + title
        + "</title><content>" + content + "</content></entry>";
}

QByteArray atomReply(const QByteArray &entries)
{
    return kFeedOpen + entries + "</feed>";
}

// Reports every URL as uncached so that each image the parser finds is offered, and counts the
// offers.
class IgnoringImageCache : public ImageCachePort
{
public:
    bool hasCachedImgForURL(const QString &) override { return false; }
    void cacheImgForURL(const QString &) override { ++offered; }
    int offered = 0;
};

// Image scans run only with both the user default on and a cache set. The result gives counts and
// the first title's length, not its text, so a 200 MB title prints as one number.
QString atomItems(const QByteArray &reply, bool cacheImages = false)
{
    IgnoringImageCache cache;
    PostsParser parser;
    if (cacheImages) {
        UserDefaults::standardUserDefaults().setBool(QStringLiteral("cacheimages"), true);
        parser.setImageCache(&cache);
    }
    const QList<ArticlePtr> articles = parser.parseXML(reply);
    QString title = articles.isEmpty() ? QString() : articles.first()->title();
    return QStringLiteral("%1 items, first title %2 chars, %3 images offered")
        .arg(articles.size())
        .arg(title.size())
        .arg(cache.offered);
}

// An invalid QVariant is taken as the reader refusing the text.
QString jsonResult(const QByteArray &text)
{
    const QVariant value = SBJsonParser().objectWithString(text);
    return value.isValid() ? QStringLiteral("read") : QStringLiteral("refused");
}

QString plistResult(const QByteArray &text)
{
    return PropertyList::read(text) ? QStringLiteral("read") : QStringLiteral("refused");
}

QByteArray plistOf(const QByteArray &body)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">)" + body + "</plist>";
}

// Tag n gets id label tN and sortid 10000000+n, so every sortid has eight digits; tags=3 gives
// 10000000, 10000001 and 10000002.
QByteArray tagListReply(int tags)
{
    QByteArray reply = "<object><list name=\"tags\">";
    for (int n = 0; n < tags; ++n)
        reply += "<object><string name=\"id\">user/1/label/t" + QByteArray::number(n)
            + "</string><string name=\"sortid\">" + QByteArray::number(10000000 + n)
            + "</string></object>";
    return reply + "</list></object>";
}

// Subscriptions of ordinary size up to `bytes`: the reader's memory should
// stay within a few times the list.
QByteArray subscriptionList(qsizetype bytes)
{
    // Whole objects are appended until the size reaches `bytes`, so the list may overshoot by one
    // object; the reserve leaves room for that and the closing tags. Categories cycle through 50
    // labels.
    QByteArray reply = "<object><list name=\"subscriptions\">";
    reply.reserve(bytes + 1024);
    for (int n = 0; reply.size() < bytes; ++n) {
        const QByteArray number = QByteArray::number(n);
        reply += "<object><string name=\"id\">feed/http://feeds.example/" + number
            + "</string><string name=\"title\">Feed " + number
            + "</string><list name=\"categories\"><object><string name=\"id\">user/1/label/L"
            + QByteArray::number(n % 50) + "</string></object></list><string name=\"sortid\">"
            + QByteArray::number(10000000 + n)
            + "</string><number name=\"firstitemmsec\">1300000000000</number>"
              "<string name=\"htmlUrl\">http://feeds.example/</string></object>";
    }
    return reply + "</list></object>";
}

// The sortids of all tags joined from the last down: tags=3 gives "100000021000000110000000", the
// reverse of the order the reply lists them in.
QString reverseSortString(int tags)
{
    QString order;
    for (int n = tags - 1; n >= 0; --n)
        order += QString::number(10000000 + n);
    return order;
}

// One hostile case: its name serves both the printed line and the command-line filter, `input`
// builds the bytes, and `read` runs a reader and sums up what it made of them.
struct Case
{
    const char *name;
    std::function<QByteArray()> input;
    std::function<QString(const QByteArray &)> read;
};

// Inputs are built lazily, inside the child process, so that their own memory counts towards that
// child's peak and not the parent's.
const Case kCases[] = {
    { "json: 1,000,000 nested arrays", [] { return repeated("[", 1000000); }, jsonResult },
    { "json: one huge string", [] { return "[\"" + QByteArray(kHugeString, 'a') + "\"]"; },
      jsonResult },
    { "json: 50 MB of invalid UTF-8 in a string",
      [] { return "[\"" + repeated("\xc3\x28\xff", 50 * 1000 * 1000 / 3) + "\"]"; }, jsonResult },
    { "json: NUL bytes in and around a string", [] { return QByteArray("[\"a\0b\"]\0[1]", 12); },
      jsonResult },
    { "json: item ids, one huge id",
      [] { return "{\"itemRefs\":[{\"id\":\"" + QByteArray(kHugeString, '7') + "\"}]}"; },
      [](const QByteArray &text) {
          // A huge id in an otherwise well-formed itemRefs list; the count shows whether the
          // record survived.
          return QStringLiteral("%1 records").arg(ItemIdListParser::parseIDsFromJSON(text).size());
      } },
    { "json: item contents, 100,000 nested objects",
      [] {
          // 100,000 objects, each the value of key "a" in the one before it, closed by 100,000
          // braces around a single 1.
          return "{\"items\":[" + repeated("{\"a\":", 100000) + "1" + repeated("}", 100000) + "]}";
      },
      [](const QByteArray &text) {
          return QStringLiteral("%1 items").arg(ItemDetailsParser::parse(text).size());
      } },
    { "atom: entity bomb", [] { return kBomb + atomReply(atomEntry("&lol9;", "x")); },
      [](const QByteArray &text) { return atomItems(text); } },
    { "atom: external entity",
      [] {
          // The entity names a local file; the printed title length shows whether the reader took
          // anything from it.
          return "<?xml version=\"1.0\"?><!DOCTYPE feed [<!ENTITY x SYSTEM "
                 "\"file:///etc/passwd\">]>"
              + atomReply(atomEntry("&x;", "x"));
      },
      [](const QByteArray &text) { return atomItems(text); } },
    { "atom: 100,000 nested elements",
      [] { return atomReply(repeated("<a>", 100000) + repeated("</a>", 100000)); },
      [](const QByteArray &text) { return atomItems(text); } },
    { "atom: one huge title",
      [] { return atomReply(atomEntry(QByteArray(kHugeString, 't'), "x")); },
      [](const QByteArray &text) { return atomItems(text); } },
    { "atom: invalid UTF-8 and NUL bytes",
      [] { return atomReply(atomEntry("a\xff\xfe" + QByteArray(3, '\0') + "b", "\xc3")); },
      [](const QByteArray &text) { return atomItems(text); } },
    { "atom: title of 1,000,000 \"&amp;\" and one \";\"",
      [] { return atomReply(atomEntry(repeated("&amp;amp;", 1000000) + ";", "x")); },
      [](const QByteArray &text) { return atomItems(text); } },
    { "atom: title of 40,000 distinct tags",
      [] {
          QByteArray title;
          // Each tag is escaped, so it decodes to text such as "<t7>" for n=7; all 40,000 names
          // differ.
          for (int n = 0; n < 40000; ++n)
              title += "&lt;t" + QByteArray::number(n) + "&gt;";
          return atomReply(atomEntry(title, "x"));
      },
      [](const QByteArray &text) { return atomItems(text); } },
    { "atom: 100 entries whose bodies defeat the image pattern, caching on",
      [] {
          QByteArray entries;
          // Each body has a src attribute followed by 1000 unfinished "&lt;i", 5000 bytes that an
          // image match may start on again and again.
          for (int n = 0; n < 100; ++n)
              entries += atomEntry("t", "src=\"x\" " + repeated("&lt;i", 1000));
          return atomReply(entries);
      },
      [](const QByteArray &text) { return atomItems(text, true); } },
    { "list: subscriptions, entity bomb",
      [] {
          // The bomb sits inside a subscription's title.
          return kBomb
              + "<object><list><object><string "
                "name=\"title\">&lol9;</string></object></list></object>";
      },
      [](const QByteArray &text) {
          return QStringLiteral("%1 subscriptions").arg(SubscriptionParser().parseXML(text).size());
      } },
    { "list: subscriptions filling the huge string's size",
      [] { return subscriptionList(kHugeString); },
      [](const QByteArray &text) {
          // With the default size this is a list of about 200 MB of ordinary subscriptions.
          return QStringLiteral("%1 subscriptions").arg(SubscriptionParser().parseXML(text).size());
      } },
    { "list: 80,000 tags ordered by a sort string naming them all",
      [] { return tagListReply(80000); },
      [](const QByteArray &text) {
          // The sort string names all 80,000 tags in reverse, so every tag must be found in it.
          return QStringLiteral("%1 tags").arg(
              TagListParser().parseXML(text, reverseSortString(80000)).size());
      } },
    { "plist: 100,000 nested arrays",
      [] { return plistOf(repeated("<array>", 100000) + repeated("</array>", 100000)); },
      plistResult },
    { "plist: one huge string",
      [] { return plistOf("<string>" + QByteArray(kHugeString, 's') + "</string>"); },
      plistResult },
    { "plist: entity bomb", [] { return kBomb + plistOf("<string>&lol9;</string>"); },
      plistResult },
    { "archive: 50 MB of CBOR arrays nested without end",
      [] { return repeated("\x81", 50 * 1000 * 1000); },
      [](const QByteArray &data) {
          // In CBOR the byte 0x81 opens an array of one item, so 50,000,000 of them nest arrays
          // without a single leaf.
          return KeyedUnarchiver::unarchiveVariantWithData(data) ? QStringLiteral("read")
                                                                 : QStringLiteral("refused");
      } },
};

void runCase(const Case &test)
{
    // Flushing before fork keeps buffered output from being written by both processes.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        // SIGALRM's default action ends the child after 120 s, which the parent tells apart below.
        alarm(120);
        const QByteArray input = test.input();
        QElapsedTimer timer;
        timer.start();
        const QString result = test.read(input);
        // The child's part of the line ends without a line feed; the parent adds the peak memory
        // and the line feed.
        std::printf("%-66s %10lld B %8.3f s", test.name, static_cast<long long>(input.size()),
                    timer.nsecsElapsed() / 1e9);
        std::printf("  %s", qPrintable(result));
        std::fflush(stdout);
        // _exit skips the atexit handlers and static destructors the child inherited; stdout was
        // flushed just before.
        _exit(0);
    }
    int status = 0;
    rusage usage {};
    // wait4 fills in the child's resource use, whose peak resident size is that child's alone.
    wait4(child, &status, 0, &usage);
    // The child prints only after its reader returns, so a child killed by a signal printed
    // nothing and the parent writes the whole line, naming the signal, such as a stack overflow's
    // segmentation fault.
    if (WIFSIGNALED(status)) {
        std::printf("%-66s %s\n", test.name,
                    WTERMSIG(status) == SIGALRM ? "did not end within 120 s"
                                                : strsignal(WTERMSIG(status)));
        return;
    }
    // ru_maxrss is taken as kilobytes, so 204800 prints as "peak 200 MB".
    std::printf("  peak %.0f MB\n", usage.ru_maxrss / 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    // Nothing of the user's own: the image case turns a user default on.
    QTemporaryDir home;
    // Set before any child is forked, so every case inherits the temporary folders, and the user
    // default the image case sets goes there.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("XDG_CACHE_HOME", home.path().toUtf8());
    qputenv("XDG_STATE_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    // The filter is a case-sensitive substring of case names; with no argument every case runs.
    const QString filter = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    for (const Case &test : kCases) {
        if (filter.isEmpty() || QString::fromLatin1(test.name).contains(filter))
            runCase(test);
    }
    // Returns 0 whatever the cases gave; the printed lines are the result.
    return 0;
}
