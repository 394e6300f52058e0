// The streaming Atom item reader against the whole-tree reading on any
// reply, UTF-8 or not: the same articles, field for
// field, the same images offered to the cache and the same friends' filter
// left for the next reply.

#include "data/images/ImageCachePort.h"
#include "data/parsers/PostsParser.h"
#include "tests/data/ArticleFields.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/ImageCachingOn.h"

using namespace tavik;

namespace {

class RecordingCache : public ImageCachePort
{
public:
    bool hasCachedImgForURL(const QString &url) override { return url.size() % 2 == 0; }
    void cacheImgForURL(const QString &url) override { offered.append(url); }
    QStringList offered;
};

struct Reading
{
    QList<QStringList> articles;
    QStringList offered;
    bool filterVia = false;
};

Reading readWith(const QByteArray &input, bool streaming)
{
    RecordingCache cache;
    PostsParser parser;
    parser.setImageCache(&cache);
    // The budget is a time: spent at different entries, it would make the
    // two readings differ for no fault of either.
    parser.setImageScanBudget(std::chrono::hours(1));
    QList<ArticlePtr> articles;
    fuzz::noThrow("the parser throws nothing", [&] {
        articles = streaming ? parser.parseXML(input) : parser.parseXMLFromTree(input);
    });
    Reading reading;
    for (const ArticlePtr &article : articles)
        reading.articles.append(test::articleFields(*article));
    reading.offered = cache.offered;
    reading.filterVia = parser.filterVia();
    return reading;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::turnImageCachingOn();

    // Most mutations would lose the root both readers demand.
    QByteArray input = fuzz::bytes(data, size);
    if (size % 2 == 0)
        input.prepend("<feed xmlns:gr=\"urn:gr\">");
    const Reading streamed = readWith(input, true);
    const Reading tree = readWith(input, false);
    if (streamed.articles != tree.articles)
        fuzz::fail("the streaming reader gives the tree's articles",
                   QStringLiteral("%1 articles against %2")
                       .arg(streamed.articles.size())
                       .arg(tree.articles.size()));
    if (streamed.offered != tree.offered)
        fuzz::fail("the streaming reader offers the tree's images");
    if (streamed.filterVia != tree.filterVia)
        fuzz::fail("the streaming reader leaves the tree's friends' filter");
    return 0;
}
