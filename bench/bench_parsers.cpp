// The reader service's reply parsers on generated replies of realistic size:
// a 250-item Atom stream page with HTML bodies, read by PostsParser and, on the
// same bytes, by a bare libxml2 parse (the floor our reading is measured
// against), and a JSON item-id list of 50,000 refs. Throughput is reported as
// items/s and bytes/s.

#include "data/parsers/PostsParser.h"

#include <QCoreApplication>
#include <QString>
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <random>

using namespace tavik;

namespace {

// Entries per Atom page. The PostsParser run flags an error on any other count, and both Atom
// benchmarks use this number for items/s.
constexpr int AtomItemCount = 250;
// Refs in the JSON id list; also the record count the parse must return.
constexpr int IdRefCount = 50000;

const char *const Words[] = {
    "the",    "reader", "feed",    "article", "update",  "système",   "naïve",  "café",
    "über",   "news",   "release", "library", "version", "désormais", "Straße", "server",
    "client", "with",   "and",     "of",      "résumé",  "data",      "linux",  "qt",
};

// Builds the Atom page as one QByteArray. Its fixed-seed engine makes the bytes identical from run
// to run.
class AtomGenerator
{
public:
    QByteArray reply()
    {
        QByteArray out;
        // Reserves 3 << 20 bytes up front for the page.
        out.reserve(3 << 20);
        out += R"(<?xml version="1.0"?><feed xmlns:media="http://search.yahoo.com/mrss/" )"
               R"(xmlns:gr="http://www.google.com/schemas/reader/atom/" )"
               R"(xmlns:idx="urn:atom-extension:indexing" xmlns="http://www.w3.org/2005/Atom" )"
               R"(idx:index="no" gr:dir="ltr"><generator uri="http://www.google.com/reader">)"
               R"(Google Reader</generator><id>tag:google.com,2005:reader/user/01234567890123456789/)"
               R"(state/com.google/reading-list</id><title>Reading list</title>)"
               R"(<gr:continuation>CLyN6tfv2qkC</gr:continuation>)"
               R"(<link rel="self" href="http://www.google.com/reader/atom/user/-/state/com.google/)"
               R"(reading-list?n=250&amp;client=scroll"/><updated>2011-05-03T12:00:00Z</updated>)";
        for (int i = 0; i < AtomItemCount; ++i)
            appendEntry(out, i);
        out += "</feed>";
        return out;
    }

private:
    void words(QByteArray &out, int count)
    {
        for (int i = 0; i < count; ++i) {
            if (i)
                out += ' ';
            // A remainder over the 24 entries of Words picks each word.
            out += Words[m_random() % std::size(Words)];
        }
    }

    void appendEntry(QByteArray &out, int n)
    {
        // Ids are the hex form of 0x1000000000000000 + n, which gives each entry a distinct
        // 16-digit id: n = 10 gives 100000000000000a.
        const QByteArray hex = QByteArray::number(0x1000000000000000LL + n, 16);
        // Entries share 40 feeds through n % 40.
        const QByteArray feed = "http://site" + QByteArray::number(n % 40) + ".example/feed";
        out += R"(<entry gr:crawl-timestamp-msec="13044240)" + QByteArray::number(10000 + n)
            + R"("><id gr:original-id="http://x/)" + QByteArray::number(n)
            + R"(">tag:google.com,2005:reader/item/)" + hex + "</id>";
        const char *const states[] = { "reading-list", "fresh", "starred", "like" };
        // Entry n gets the first 1 + n % 4 state categories: n = 0 gets only reading-list and n =
        // 3 gets all four. The label category below is added every time.
        for (int s = 0; s < 1 + n % 4; ++s)
            out += R"(<category term="user/01234567890123456789/state/com.google/)"
                + QByteArray(states[s]) + R"(" scheme="http://www.google.com/reader/" label=")"
                + states[s] + R"("/>)";
        out += R"(<category term="user/01234567890123456789/label/News" )"
               R"(scheme="http://www.google.com/reader/" label="News"/>)";
        out += R"(<title type="html">)";
        words(out, 8);
        // "&amp;amp;" decodes once as XML, leaving the HTML entity "&amp;" in the title text.
        out += R"( &amp;amp; more</title><published>2011-05-03T12:00:00Z</published>)"
               R"(<updated>2011-05-03T12:00:00Z</updated><link rel="alternate" href="http://x/)"
            + QByteArray::number(n) + R"(" type="text/html"/>)";
        // Every tenth entry (n = 0, 10, 20, …) gets an enclosure link, 25 of the 250.
        if (n % 10 == 0)
            out += R"(<link rel="enclosure" href="http://cdn.example/)" + QByteArray::number(n)
                + R"(/episode.mp3" type="audio/mpeg" length="123456"/>)";
        out += R"(<content xml:base="http://x/" type="html">)";
        // The content is HTML escaped into XML text: six paragraphs of 85 words and a link each,
        // plus an image paragraph after the third one (p == 2).
        for (int p = 0; p < 6; ++p) {
            out += "&lt;p&gt;";
            words(out, 60);
            out += R"( &lt;a href="http://example.com/path/)" + QByteArray::number(p)
                + R"(?q=1&amp;amp;r=2"&gt;a link&lt;/a&gt; &amp;mdash; )";
            words(out, 25);
            out += "&lt;/p&gt;";
            if (p == 2)
                out += R"(&lt;p&gt;&lt;img src="http://img.example/)" + QByteArray::number(n)
                    + R"(.jpg" alt="picture" width="400"&gt;&lt;/p&gt;)";
        }
        // Author names cycle through 17 values; the source uses the same 40 feeds as above.
        out += R"(</content><author><name>Author )" + QByteArray::number(n % 17)
            + R"(</name></author><source gr:stream-id="feed/)" + feed
            + R"("><id>tag:google.com,2005:reader/feed/)" + feed
            + R"(</id><title type="html">)"
              R"(Site )"
            + QByteArray::number(n % 40)
            + R"( &amp;amp; friends</title><link rel="alternate" )"
              R"(href="http://site.example/" type="text/html"/></source></entry>)";
    }

    // Fixed seed. Only words() draws from the engine, in the order the entries are appended.
    std::mt19937 m_random { 20110503 };
};

// Ids are negative decimal numbers written as strings, stepping by 7919 so each is distinct: i = 1
// gives -8793412345678893315. The largest step, 49,999 × 7919, stays far inside long long.
QByteArray idListReply()
{
    QByteArray out;
    // Reserves 200 bytes per ref, 10,000,000 bytes in all.
    out.reserve(IdRefCount * 200);
    out += R"({"itemRefs":[)";
    for (int i = 0; i < IdRefCount; ++i) {
        if (i)
            out += ',';
        out += R"({"id":")" + QByteArray::number(-8793412345678901234LL + i * 7919LL)
            + R"(","directStreamIds":["feed/http://site)" + QByteArray::number(i % 300)
            + R"(.example/feed","user/01234567890123456789/label/News"],"timestampUsec":")"
            + QByteArray::number(1304424000000000LL + i) + R"("})";
    }
    out += R"(],"continuation":"CLyN6tfv2qkC"})";
    return out;
}

// Built on first use. main prints both sizes before running, so both replies are generated outside
// any timed loop.
const QByteArray &atomReply()
{
    static const QByteArray reply = AtomGenerator().reply();
    return reply;
}

const QByteArray &idReply()
{
    static const QByteArray reply = idListReply();
    return reply;
}

void BM_PostsParserAtom250(benchmark::State &state)
{
    const QByteArray &reply = atomReply();
    // One parser serves every iteration, so its construction is outside the timing.
    PostsParser parser;
    for (auto _ : state) {
        const QList<ArticlePtr> articles = parser.parseXML(reply);
        // A wrong count marks the run as failed, but the loop still completes.
        if (articles.size() != AtomItemCount)
            state.SkipWithError("wrong item count");
        benchmark::DoNotOptimize(articles.data());
    }
    // Items/s and bytes/s use the fixed counts, not what was actually parsed.
    state.SetItemsProcessed(state.iterations() * AtomItemCount);
    state.SetBytesProcessed(state.iterations() * reply.size());
}

// What any libxml2-based reader must pay at least: the tree is built, then freed.
void BM_BareLibxml2Atom250(benchmark::State &state)
{
    const QByteArray &reply = atomReply();
    // Called once before the loop, so libxml2's one-time setup is not timed.
    xmlInitParser();
    for (auto _ : state) {
        // Reads the same bytes as PostsParser. The options forbid network access, silence errors
        // and warnings, and ask for compact text storage. The size is cast because xmlReadMemory
        // takes an int.
        xmlDocPtr doc = xmlReadMemory(
            reply.constData(), static_cast<int>(reply.size()), nullptr, "UTF-8",
            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT);
        if (doc == nullptr)
            state.SkipWithError("not well-formed");
        benchmark::DoNotOptimize(doc);
        // The tree is freed inside the loop, so its teardown counts in the measured time, as the
        // floor described above requires.
        xmlFreeDoc(doc);
    }
    state.SetItemsProcessed(state.iterations() * AtomItemCount);
    state.SetBytesProcessed(state.iterations() * reply.size());
}

void BM_ParseIDsFromJSON50k(benchmark::State &state)
{
    const QByteArray &reply = idReply();
    PostsParser parser;
    for (auto _ : state) {
        // Each parse must return all 50,000 refs, or the run is marked failed.
        const QList<ItemIdRecord> records = parser.parseIDsFromJSON(reply);
        if (records.size() != IdRefCount)
            state.SkipWithError("wrong ref count");
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * IdRefCount);
    state.SetBytesProcessed(state.iterations() * reply.size());
}

BENCHMARK(BM_PostsParserAtom250)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLibxml2Atom250)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseIDsFromJSON50k)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The Qt application object exists before any parser or benchmark runs.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Printing the sizes also forces both replies to be generated before the first benchmark.
    std::printf("Atom reply: %lld bytes, %d items; id list: %lld bytes, %d refs\n",
                static_cast<long long>(atomReply().size()), AtomItemCount,
                static_cast<long long>(idReply().size()), IdRefCount);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
