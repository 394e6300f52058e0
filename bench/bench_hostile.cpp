// Inputs that once made a reader's work grow with the square of their size,
// each beside an ordinary input of the same size, measured at several sizes.
// The summary gives each row's cost per unit at every size and the ratio of
// the cost at the largest size to that at the smallest: about 1 for linear
// work, the size ratio itself for quadratic work.
//
//   entities   a title of "&amp;" runs with a single ";" at the end
//   flatten    a title of distinct tags
//   redact     a log line of secret names, encoded separators and keys
//              whose values never come
//   taglist    a tag list ordered by a sort string naming every tag
//   images     Atom entries whose bodies defeat the image-source pattern,
//              with image caching on (bounded by the reply's scan budget)

#include "bench/BenchSummary.h"
#include "data/images/ImageCachePort.h"
#include "data/parsers/PostsParser.h"
#include "data/parsers/TagListParser.h"
#include "data/records/TextCleanup.h"
#include "platform/UserDefaults.h"
#include "support/logging/Redact.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>

using namespace tavik;

namespace {

// `piece` again and again, cut to `size` UTF-16 units.
QString repeatedTo(const QString &piece, qsizetype size)
{
    QString text = piece.repeated(size / piece.size() + 1);
    text.truncate(size);
    return text;
}

QString ordinaryTitle(qsizetype size)
{
    return repeatedTo(QStringLiteral("Fish &amp; Chips, caf&eacute; <b>news</b> "), size);
}

QString entityRun(qsizetype size)
{
    QString title = QStringLiteral("&amp;").repeated(size / 5);
    title.append(QLatin1Char(';'));
    return title;
}

QString distinctTags(qsizetype size)
{
    QString title;
    for (int n = 0; title.size() < size; ++n)
        title += QStringLiteral("<t%1>").arg(n);
    return title;
}

QString ordinaryLogText(qsizetype size)
{
    return repeatedTo(QStringLiteral("GET /reader/api/0/stream/contents/feed%2Fhttp%3A%2F%2Fa."
                                     "example?n=20&client=tavik HTTP/1.1 200 OK {\"title\": "
                                     "\"News\"}\n"),
                      size);
}

QString secretLookAlikes(qsizetype size)
{
    return repeatedTo(QStringLiteral("%26access%5Ftoken%3D%26\"password\" :\"token\"<key>token"
                                     "</key> Bearer\nT=\n password:\n"),
                      size);
}

// `work` over a text of the row's size.
void overText(benchmark::State &state, QString (*make)(qsizetype),
              QString (*work)(const QString &))
{
    const QString text = make(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(work(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

QString redactText(const QString &text)
{
    return redactForLog(text);
}

void BM_DecodeEntitiesOrdinary(benchmark::State &state)
{
    overText(state, ordinaryTitle, TextCleanup::decodeCharacterEntitiesIn);
}
void BM_DecodeEntitiesHostile(benchmark::State &state)
{
    overText(state, entityRun, TextCleanup::decodeCharacterEntitiesIn);
}
void BM_FlattenOrdinary(benchmark::State &state)
{
    overText(state, ordinaryTitle, TextCleanup::flattenHTML);
}
void BM_FlattenHostile(benchmark::State &state)
{
    overText(state, distinctTags, TextCleanup::flattenHTML);
}
void BM_RedactOrdinary(benchmark::State &state)
{
    overText(state, ordinaryLogText, redactText);
}
void BM_RedactHostile(benchmark::State &state)
{
    overText(state, secretLookAlikes, redactText);
}

QByteArray tagList(int tags)
{
    QByteArray reply = "<object><list name=\"tags\">";
    for (int n = 0; n < tags; ++n)
        reply += "<object><string name=\"id\">user/1/label/t" + QByteArray::number(n)
            + "</string><string name=\"sortid\">" + QByteArray::number(10000000 + n)
            + "</string></object>";
    return reply + "</list></object>";
}

// Ordinary: the folder order names no tag, so they come sorted. Hostile:
// it names every tag, last first.
void tagOrder(benchmark::State &state, bool namesAll)
{
    const int tags = int(state.range(0));
    const QByteArray reply = tagList(tags);
    QString order;
    for (int n = tags - 1; n >= 0; --n)
        order += namesAll ? QString::number(10000000 + n) : QStringLiteral("ZZZZZZZZ");
    for (auto _ : state)
        benchmark::DoNotOptimize(TagListParser().parseXML(reply, order));
    state.SetItemsProcessed(state.iterations() * tags);
}

void BM_TagListOrdinary(benchmark::State &state)
{
    tagOrder(state, false);
}
void BM_TagListHostile(benchmark::State &state)
{
    tagOrder(state, true);
}

class IgnoringImageCache : public ImageCachePort
{
public:
    bool hasCachedImgForURL(const QString &) override { return false; }
    void cacheImgForURL(const QString &) override { }
};

// Each body is about 4 KB: ordinary HTML with two images, or a run of "<i"
// after a "src=", on which the lazy pattern backtracks from every "<".
QByteArray atomReply(int entries, bool hostile)
{
    const QByteArray ordinary
        = ("&lt;p&gt;" + QByteArray("Words of an ordinary article body. ").repeated(50)
           + "&lt;img src=\"http://img.example/a.jpg\"&gt;&lt;/p&gt;")
              .repeated(2);
    const QByteArray crafted = "src=\"x\" " + QByteArray("&lt;i").repeated(ordinary.size() / 5);
    QByteArray reply = R"(<feed xmlns="http://www.w3.org/2005/Atom" )"
                       R"(xmlns:gr="http://www.google.com/schemas/reader/atom/">)";
    const QByteArray now = QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    for (int n = 0; n < entries; ++n)
        reply += "<entry gr:crawl-timestamp-msec=\"" + now
            + "\"><id>tag:google.com,2005:reader/item/" + QByteArray::number(n) + "</id><content>"
            + (hostile ? crafted : ordinary) + "</content></entry>";
    return reply + "</feed>";
}

void imageScan(benchmark::State &state, bool hostile)
{
    const int entries = int(state.range(0));
    const QByteArray reply = atomReply(entries, hostile);
    IgnoringImageCache cache;
    for (auto _ : state) {
        PostsParser parser;
        parser.setImageCache(&cache);
        benchmark::DoNotOptimize(parser.parseXML(reply));
    }
    state.SetItemsProcessed(state.iterations() * entries);
    state.SetBytesProcessed(state.iterations() * reply.size());
}

void BM_ImageScanOrdinary(benchmark::State &state)
{
    imageScan(state, false);
}
void BM_ImageScanHostile(benchmark::State &state)
{
    imageScan(state, true);
}

constexpr int SmallestText = 1 << 14;
constexpr int LargestText = 1 << 20;
BENCHMARK(BM_DecodeEntitiesOrdinary)->RangeMultiplier(4)->Range(SmallestText, LargestText);
BENCHMARK(BM_DecodeEntitiesHostile)->RangeMultiplier(4)->Range(SmallestText, LargestText);
BENCHMARK(BM_FlattenOrdinary)->RangeMultiplier(4)->Range(SmallestText, LargestText);
BENCHMARK(BM_FlattenHostile)->RangeMultiplier(4)->Range(SmallestText, LargestText);
BENCHMARK(BM_RedactOrdinary)->RangeMultiplier(4)->Range(SmallestText, LargestText);
BENCHMARK(BM_RedactHostile)->RangeMultiplier(4)->Range(SmallestText, LargestText);
BENCHMARK(BM_TagListOrdinary)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TagListHostile)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageScanOrdinary)->Arg(25)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageScanHostile)->Arg(25)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

// What a row's size argument counts.
struct RowUnit
{
    const char *benchmark;
    const char *unit;
};

const RowUnit RowUnits[] = {
    { "BM_DecodeEntitiesOrdinary", "UTF-16 character" },
    { "BM_DecodeEntitiesHostile", "UTF-16 character" },
    { "BM_FlattenOrdinary", "UTF-16 character" },
    { "BM_FlattenHostile", "UTF-16 character" },
    { "BM_RedactOrdinary", "UTF-16 character" },
    { "BM_RedactHostile", "UTF-16 character" },
    { "BM_TagListOrdinary", "tag" },
    { "BM_TagListHostile", "tag" },
    { "BM_ImageScanOrdinary", "entry" },
    { "BM_ImageScanHostile", "entry" },
};

void printCostPerUnit(const bench::SummaryReporter &reporter)
{
    for (const RowUnit &row : RowUnits) {
        const auto figures = reporter.nanosecondsBySize(row.benchmark);
        if (figures.empty())
            continue;
        std::printf("summary: %s: ns per %s:", row.benchmark + 3, row.unit);
        for (const auto &[size, nanoseconds] : figures)
            std::printf(" %lld: %.1f,", size, nanoseconds / double(size));
        const double smallest = figures.front().second / double(figures.front().first);
        const double largest = figures.back().second / double(figures.back().first);
        std::printf(" largest/smallest x%.2f\n", smallest > 0 ? largest / smallest : 0.0);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The image rows turn a user default on: never in the user's own settings.
    QTemporaryDir home;
    for (const char *name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        qputenv(name, home.path().toUtf8());
    // Each iteration allocates and frees buffers of megabytes; left alone,
    // glibc hands them back to the system and faults them in again every
    // time, which swamps the figures at the larger sizes.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    QCoreApplication app(argc, argv);
    UserDefaults::standardUserDefaults().setBool(QStringLiteral("cacheimages"), true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printCostPerUnit(reporter);
    benchmark::Shutdown();
    return 0;
}
