// Reading a large reader-service reply: our parser against RapidJSON's DOM
// parser on the same bytes. The reply is generated deterministically in the
// shape of a stream-contents reply with 2,000 items (about 5 MB), most of it
// HTML summaries with escaped quotes and slashes, \u escapes and raw UTF-8.

#include "bench/BenchSummary.h"
#include "support/JSON/SBJson.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>
#include <rapidjson/document.h>
#include <string>

namespace {

// Items in the generated reply. replyIsValid requires the parsed "items" list to hold exactly this
// many entries, so the check follows any change here.
constexpr int ItemCount = 2000;

const char *const Words[] = {
    "the",     "reader",  "feed",      "article", "update",      "système", "naïve",
    "café",    "über",    "news",      "—",       "“quoted”",    "日本語",  "release",
    "library", "version", "désormais", "Straße",  "performance", "server",  "client",
    "with",    "and",     "of",        "résumé",  "data",        "linux",   "qt",
};

// Builds the whole reply as one std::string from a fixed-seed engine, so every run and every
// benchmark parses identical bytes.
class ReplyGenerator
{
public:
    std::string reply()
    {
        std::string out;
        // Reserves 6 << 20 = 6,291,456 bytes up front, so the roughly 5 MB reply grows without
        // repeated reallocation.
        out.reserve(6 << 20);
        out += R"({"direction":"ltr","id":"user\/01234567890123456789\/state\/com.google\/reading-list",)"
               R"("title":"Reading list in Tavik","updated":1357000000,"items":[)";
        for (int i = 0; i < ItemCount; ++i) {
            // A comma goes before every item except the first, which keeps the array valid JSON.
            if (i)
                out += ',';
            appendItem(out, i);
        }
        out += R"(],"continuation":"CLm2q7PmrbQC"})";
        return out;
    }

private:
    // Maps one 32-bit draw into [0, bound) by remainder. bound must be nonzero.
    unsigned next(unsigned bound) { return unsigned(m_random() % bound); }

    // Sixteen random lowercase hex digits, used as the tail of each item id.
    std::string hex16()
    {
        static const char digits[] = "0123456789abcdef";
        std::string text;
        for (int i = 0; i < 16; ++i)
            text += digits[next(16)];
        return text;
    }

    std::string words(int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i) {
            if (i)
                text += ' ';
            text += Words[next(std::size(Words))];
        }
        return text;
    }

    // A summary body as the service sends it: quotes and slashes escaped,
    // some accented letters as \u escapes, others raw.
    std::string htmlBody()
    {
        std::string html;
        for (int paragraph = 0; paragraph < 6; ++paragraph) {
            // The quotes are written as \" because the HTML becomes a JSON string value; a bare
            // quote would end that string early.
            html += R"(<p class=\"para\">)";
            html += words(28);
            html += R"( <a href=\"http:\/\/www.example.com\/)" + std::to_string(next(100000))
                + R"(\/story.html\" rel=\"nofollow\">caf\u00e9 \u00fcber)" + "</a> ";
            html += words(20);
            html += R"(, l'\u00e9t\u00e9 \u2014 )";
            html += words(12);
            // In an ordinary literal "<\\/p>" yields <\/p>, the same escaped-slash form the raw
            // strings around it write directly.
            html += "<\\/p>";
        }
        html += R"(<img src=\"http:\/\/img.example.com\/pic.jpg\" alt=\"\" \/>)";
        return html;
    }

    void appendItem(std::string &out, int index)
    {
        const std::string feed = "http://blog" + std::to_string(next(300)) + ".example.org/";
        // Item times step by 61: item 0 gets 1357000000 and item 3 gets 1357000183. The long long
        // keeps the product with 1,000,000 below from overflowing.
        const long long published = 1357000000LL + index * 61;
        // crawlTimeMsec and timestampUsec are JSON strings, while published and updated below are
        // bare numbers.
        out += R"({"crawlTimeMsec":")" + std::to_string(published * 1000) + R"(",)";
        out += R"("timestampUsec":")" + std::to_string(published * 1000000) + R"(",)";
        out += R"("id":"tag:google.com,2005:reader\/item\/)" + hex16() + R"(",)";
        out += R"("categories":["user\/01234567890123456789\/state\/com.google\/reading-list",)"
               R"("user\/01234567890123456789\/state\/com.google\/fresh","Technology"],)";
        out += R"("title":")" + words(7) + R"(",)";
        out += R"("published":)" + std::to_string(published) + ",";
        out += R"("updated":)" + std::to_string(published + 5) + ",";
        // Doubled backslashes in an ordinary literal make every slash of the link come out escaped
        // as \/.
        const std::string link = "http:\\/\\/blog.example.org\\/" + std::to_string(index);
        out += R"("canonical":[{"href":")" + link + R"("}],)";
        out += R"("alternate":[{"href":")" + link + R"(","type":"text\/html"}],)";
        out += R"("summary":{"direction":"ltr","content":")" + htmlBody() + R"("},)";
        out += R"("author":")" + words(2) + R"(",)";
        out += R"("likingUsers":[],"comments":[],"annotations":[],)";
        out += R"("origin":{"streamId":"feed\/)" + feed + R"(","title":")" + words(3)
            + R"(","htmlUrl":")" + feed + R"("}})";
    }

    // Fixed seed. The engine is consumed in the order reply() calls its helpers, so reordering
    // those calls changes the bytes.
    std::mt19937 m_random { 20130701u };
};

// Built on first use and shared by every benchmark. main calls replyIsValid first, so generation
// and the copy into the QByteArray happen before anything is timed.
const QByteArray &replyBytes()
{
    static const QByteArray bytes = QByteArray::fromStdString(ReplyGenerator().reply());
    return bytes;
}

void BM_TavikParseBytes(benchmark::State &state)
{
    const QByteArray &bytes = replyBytes();
    // A fresh parser on every iteration, so no state carries over between parses, and construction
    // is part of the figure.
    for (auto _ : state) {
        tavik::SBJsonParser parser;
        QVariant value = parser.objectWithString(bytes);
        benchmark::DoNotOptimize(value);
    }
    // All three benchmarks count the reply's UTF-8 size, so their bytes_per_second values compare
    // directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_TavikParseBytes)->Unit(benchmark::kMillisecond);

void BM_TavikParseString(benchmark::State &state)
{
    const QByteArray &bytes = replyBytes();
    // Decoding to QString happens once, outside the loop, so only the parse from the string is
    // timed. Throughput still counts the UTF-8 byte size.
    const QString text = QString::fromUtf8(bytes);
    for (auto _ : state) {
        tavik::SBJsonParser parser;
        QVariant value = parser.objectWithString(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_TavikParseString)->Unit(benchmark::kMillisecond);

void BM_RapidJsonParse(benchmark::State &state)
{
    const QByteArray &bytes = replyBytes();
    for (auto _ : state) {
        rapidjson::Document document;
        // Parse errors are not checked inside the loop; replyIsValid checks them once, before any
        // run.
        document.Parse(bytes.constData(), size_t(bytes.size()));
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_RapidJsonParse)->Unit(benchmark::kMillisecond);

// Both parsers must understand the generated reply, or the figures mean
// nothing.
bool replyIsValid()
{
    const QByteArray &bytes = replyBytes();
    rapidjson::Document document;
    document.Parse(bytes.constData(), size_t(bytes.size()));
    tavik::SBJsonParser parser;
    const QVariant value = parser.objectWithString(bytes);
    // Passing needs two things: RapidJSON reports no error, and SBJsonParser yields a top-level
    // map whose "items" list has exactly ItemCount entries. A missing key converts to an empty
    // list and so fails.
    const bool ok = !document.HasParseError()
        && value.toMap().value(QStringLiteral("items")).toList().size() == ItemCount;
    if (!ok)
        std::fprintf(stderr, "bench_json: the generated reply does not parse: %s\n",
                     qPrintable(tavik::describeErrorTrace(parser.errorTrace())));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Unrecognized flags or an unreadable reply exit with 1 before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv) || !replyIsValid())
        return 1;
    std::printf("reply: %lld bytes, %d items\n", static_cast<long long>(replyBytes().size()),
                ItemCount);
    tavik::bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Converts the reporter's bytes_per_second counter for a run to decimal megabytes per second.
    const auto megabytesPerSecond = [&reporter](const char *name) {
        return reporter.counter(name, "bytes_per_second") / 1e6;
    };
    const double ours = megabytesPerSecond("BM_TavikParseBytes");
    const double oursFromString = megabytesPerSecond("BM_TavikParseString");
    const double rapid = megabytesPerSecond("BM_RapidJsonParse");
    // The summary is printed only when both figures are positive. A ratio above 1 means
    // SBJsonParser was faster: 120 MB/s against 100 MB/s prints 1.20.
    if (ours > 0 && rapid > 0)
        std::printf("summary: SBJsonParser %.1f MB/s (from QString %.1f MB/s), RapidJSON %.1f "
                    "MB/s, ratio %.2f\n",
                    ours, oursFromString, rapid, ours / rapid);
    return 0;
}
