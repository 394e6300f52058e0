// Inputs that once made a reader's work grow with the square of their size,
// each beside an ordinary input of the same size; every pair is measured at
// several sizes so that the fitted complexity shows both stay linear.
//
//   entities   a title of "&amp;" runs with a single ";" at the end
//   flatten    a title of distinct tags
//   taglist    a tag list ordered by a sort string naming every tag
//   images     Atom entries whose bodies defeat the image-source pattern,
//              with image caching on (bounded by the reply's scan budget)

#include "data/images/ImageCachePort.h"
#include "data/parsers/PostsParser.h"
#include "data/parsers/TagListParser.h"
#include "data/records/TextCleanup.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>

using namespace tavik;

namespace {

QString ordinaryTitle(qsizetype size)
{
    QString title;
    while (title.size() < size)
        title += QStringLiteral("Fish &amp; Chips, caf&eacute; <b>news</b> ");
    title.truncate(size);
    return title;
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

void decode(benchmark::State &state, QString (*make)(qsizetype))
{
    const QString title = make(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(TextCleanup::decodeCharacterEntitiesIn(title));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * title.size() * 2);
}

void flatten(benchmark::State &state, QString (*make)(qsizetype))
{
    const QString title = make(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(TextCleanup::flattenHTML(title));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * title.size() * 2);
}

void BM_DecodeEntitiesOrdinary(benchmark::State &state)
{
    decode(state, ordinaryTitle);
}
void BM_DecodeEntitiesHostile(benchmark::State &state)
{
    decode(state, entityRun);
}
void BM_FlattenOrdinary(benchmark::State &state)
{
    flatten(state, ordinaryTitle);
}
void BM_FlattenHostile(benchmark::State &state)
{
    flatten(state, distinctTags);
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
    state.SetComplexityN(tags);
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

BENCHMARK(BM_DecodeEntitiesOrdinary)
    ->RangeMultiplier(4)
    ->Range(1 << 14, 1 << 20)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_DecodeEntitiesHostile)
    ->RangeMultiplier(4)
    ->Range(1 << 14, 1 << 20)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_FlattenOrdinary)
    ->RangeMultiplier(4)
    ->Range(1 << 14, 1 << 20)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_FlattenHostile)
    ->RangeMultiplier(4)
    ->Range(1 << 14, 1 << 20)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_TagListOrdinary)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TagListHostile)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageScanOrdinary)->Arg(25)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageScanHostile)->Arg(25)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
