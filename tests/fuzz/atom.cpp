// The Atom item parser on any bytes, with image caching on so that the image
// scans run too. Nothing may leave it; every article it gives has its labels
// and enclosures, and the feed's page is asked of the same text. Read as far
// as it is whole, a reply read whole gives what parseXML() gives, and one
// that did not gives parseXML() nothing; a whole reply cut short, or broken
// in the text of an entity it declares, gives its first entries, each whole.

#include "data/images/ImageCachePort.h"
#include "data/parsers/PostsParser.h"
#include "data/parsers/ReplyEncoding.h"
#include "data/reader/ParserServiceClient.h"
#include "tests/data/ArticleFields.h"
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

// The articles' fields; `ownFieldsOnly` leaves out what the feed gives its
// entries (its continuation and self link), which a reply cut short may
// not have come to.
QList<QStringList> fieldsOf(const QList<ArticlePtr> &articles, bool ownFieldsOnly = false)
{
    QList<QStringList> fields;
    for (const ArticlePtr &article : articles) {
        if (!article || !article->labels() || !article->enclosures())
            fuzz::fail("every article has its labels and enclosures");
        if (ownFieldsOnly) {
            article->setContid(QString());
            article->setSubscriptionID(QString());
        }
        fields.append(test::articleFields(*article));
    }
    return fields;
}

PostsParser::Reading readReply(const QByteArray &input, Client &client)
{
    PostsParser parser;
    parser.setGoogcon(&client);
    PostsParser::Reading reading;
    fuzz::noThrow("reading as far as it is whole throws nothing",
                  [&] { reading = parser.readReply(input); });
    return reading;
}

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
    const QList<QStringList> parsed = fieldsOf(articles);
    fuzz::noThrow("the feed's page throws nothing", [&] { PostsParser::getAlternateURL(input); });

    const PostsParser::Reading reading = readReply(input, client);
    const QList<QStringList> read = fieldsOf(reading.articles);
    if (reading.whole ? read != parsed : !parsed.isEmpty())
        fuzz::fail("a reply read whole gives parseXML()'s articles, another none of them");
    // Without the friends' filter (which a reply cut before its self link
    // does not know of), a whole reply cut anywhere gives its first entries.
    if (!reading.whole || parser.filterVia() || size == 0)
        return 0;
    const QList<QStringList> whole = fieldsOf(reading.articles, true);
    const QList<QStringList> cut = fieldsOf(
        readReply(input.left(qsizetype(data[0] % 16 * size / 16)), client).articles, true);
    if (cut != whole.first(std::min(cut.size(), whole.size())))
        fuzz::fail("a reply cut short gives its first entries, each whole",
                   QStringLiteral("%1 entries against %2").arg(cut.size()).arg(whole.size()));
    // The same with a reference to an entity of the reply's own whose text
    // is broken markup put in there instead (where it stays text, in a CDATA
    // section say, the reply is still whole). A reply in UTF-16 or UTF-32
    // would be read otherwise with ASCII bytes put in.
    if (!ReplyEncoding::fromUtf16Or32(input).isNull())
        return 0;
    const qsizetype at = qsizetype(data[0] % 16 * size / 16);
    const qsizetype prolog = input.startsWith("<?xml") ? input.indexOf("?>") + 2 : 0;
    if (prolog < 2 && input.startsWith("<?xml"))
        return 0;
    if (at < prolog)
        return 0;
    const QByteArray withEntity = input.left(prolog) + "<!DOCTYPE feed [<!ENTITY cut \"<b>\">]>"
        + input.mid(prolog, at - prolog) + "&cut;" + input.mid(at);
    const PostsParser::Reading broken = readReply(withEntity, client);
    const QList<QStringList> brokenRead = fieldsOf(broken.articles, true);
    if (!broken.whole && brokenRead != whole.first(std::min(brokenRead.size(), whole.size())))
        fuzz::fail(
            "a reply broken in an entity's text gives its first entries, each whole",
            QStringLiteral("%1 entries against %2").arg(brokenRead.size()).arg(whole.size()));
    return 0;
}
