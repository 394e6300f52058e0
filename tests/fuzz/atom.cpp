// The Atom item parser on any bytes, with image caching on so that the image
// scans run too. Nothing may leave it; every article it gives has its labels
// and enclosures, and the feed's page is asked of the same text.

#include "data/images/ImageCachePort.h"
#include "data/parsers/PostsParser.h"
#include "data/reader/ParserServiceClient.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/ImageCachingOn.h"

using namespace tavik;

namespace {

class Client : public ParserServiceClient
{
public:
    QString selfUserID() override { return QStringLiteral("01234567890123456789"); }
    void set_contid(const QString &) override { }
};

class ImageCache : public ImageCachePort
{
public:
    bool hasCachedImgForURL(const QString &url) override { return url.size() % 2 == 0; }
    void cacheImgForURL(const QString &) override { }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::turnImageCachingOn();

    const QByteArray input = fuzz::bytes(data, size);
    Client client;
    ImageCache cache;
    PostsParser parser;
    parser.setGoogcon(&client);
    parser.setImageCache(&cache);
    QList<ArticlePtr> articles;
    fuzz::noThrow("the parser throws nothing", [&] { articles = parser.parseXML(input); });
    for (const ArticlePtr &article : articles) {
        if (!article || !article->labels() || !article->enclosures())
            fuzz::fail("every article has its labels and enclosures");
    }
    fuzz::noThrow("the feed's page throws nothing", [&] { PostsParser::getAlternateURL(input); });
    return 0;
}
