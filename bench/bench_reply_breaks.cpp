// Items replies that came to their end but break at entries the reader cannot
// read (an entity the reply leaves undefined), read as the item loads read
// them: on past each break. A reply of 2,000 entries (about 2 MB) with no
// break, one, 250 and 1,000 breaks spread through it; the same with every id
// written as a character reference; 1,000 breaks each read past (the loads
// pass over as many as a request asks rows, and one more); and 250 breaks
// before one large last entry. Counters: the articles handed over (each good entry once) and the
// growth of the process's peak resident memory while the row ran.

#include "bench/ProcessMemory.h"
#include "data/parsers/PostsParser.h"
#include "sync/ItemIdPipeline.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace tavik;

namespace {

constexpr int EntryCount = 2000;

const QByteArray Head
    = R"(<?xml version="1.0"?><feed xmlns:gr="http://www.google.com/schemas/reader/atom/" )"
      R"(xmlns="http://www.w3.org/2005/Atom"><id>tag:google.com,2005:reader/user/)"
      R"(01234567890123456789/state/com.google/reading-list</id><title>Reading list</title>)"
      R"(<link rel="self" href="http://www.google.com/reader/api/0/stream/items/contents"/>)";

QByteArray idOf(int n, bool byReference)
{
    const QByteArray id
        = "tag:google.com,2005:reader/item/" + QByteArray::number(0x1000000000000000LL + n, 16);
    // "&#116;" is the "t" the id begins with.
    return byReference ? "&#116;" + id.mid(1) : id;
}

QByteArray entry(int n, bool damaged, bool idByReference, qsizetype bodySize = 700)
{
    QByteArray body;
    body.reserve(bodySize + 16);
    while (body.size() < bodySize)
        body += "&lt;p&gt;words of the item's body, " + QByteArray::number(n) + "&lt;/p&gt; ";
    return "<entry gr:crawl-timestamp-msec=\"1304424" + QByteArray::number(100000 + n) + "\"><id>"
        + idOf(n, idByReference) + "</id><title type=\"html\">" + (damaged ? "&nbsp;" : "")
        + "Item " + QByteArray::number(n)
        + "</title><link rel=\"alternate\" href=\"http://site.example/" + QByteArray::number(n)
        + "\"/><content type=\"html\">" + body + "</content><author><name>Author</name></author>"
        + "<source gr:stream-id=\"feed/http://site.example/feed\"><title>Site</title></source>"
          "</entry>";
}

// `breaks` damaged entries spread evenly among EntryCount.
QByteArray replyWithBreaks(int breaks, bool idByReference)
{
    QByteArray reply = Head;
    reply.reserve(EntryCount * 1100);
    for (int n = 0; n < EntryCount; ++n) {
        const bool damaged = breaks > 0 && n % (EntryCount / breaks) == EntryCount / breaks / 2;
        reply += entry(n, damaged, idByReference);
    }
    return reply + "</feed>";
}

// `mostBreaks` < 0: as the item loads read it.
void readReply(benchmark::State &state, const QByteArray &reply, int mostBreaks = -1)
{
    bench::resetPeakMemory();
    const long before = bench::statusField("VmHWM");
    qsizetype articles = 0;
    for (auto _ : state) {
        PostsParser parser;
        const PostsParser::Reading reading = mostBreaks < 0
            ? ItemIdPipeline::readItemsReply(parser, reply)
            : parser.readReplyPastBreaks(reply, mostBreaks);
        articles = reading.articles.size();
        benchmark::DoNotOptimize(articles);
    }
    state.counters["articles"] = double(articles);
    state.counters["peakGrowthMiB"] = double(bench::statusField("VmHWM") - before) / 1024.0;
    state.SetBytesProcessed(state.iterations() * reply.size());
}

void BM_ItemsReplyBreaks(benchmark::State &state)
{
    readReply(state, replyWithBreaks(int(state.range(0)), false));
}

void BM_ItemsReplyBreaksIdsByReference(benchmark::State &state)
{
    readReply(state, replyWithBreaks(int(state.range(0)), true));
}

// Every break read past, not only as many as a request asks rows.
void BM_ItemsReplyEveryBreakReadPast(benchmark::State &state)
{
    readReply(state, replyWithBreaks(int(state.range(0)), false), EntryCount);
}

// 250 entries, each damaged, then one good entry of `range` MB.
void BM_ItemsReplyLargeLastEntryAfterBreaks(benchmark::State &state)
{
    QByteArray reply = Head;
    for (int n = 0; n < 250; ++n)
        reply += entry(n, true, false);
    reply += entry(250, false, false, state.range(0) << 20);
    readReply(state, reply + "</feed>");
}

} // namespace

BENCHMARK(BM_ItemsReplyBreaks)->Arg(0)->Arg(1)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemsReplyBreaksIdsByReference)->Arg(250)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemsReplyEveryBreakReadPast)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemsReplyLargeLastEntryAfterBreaks)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
