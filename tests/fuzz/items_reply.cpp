// An items reply as the item loads read it, bytes to parts to articles:
// read on past the entries it cannot read when it came to its end. Nothing
// may leave it. It begins with what a read that stops at the first break
// gives, gives a reply read whole as that read does, hands no item over
// past the first break that it handed over before, and no more articles
// past the first break than the reply has entries. Stopped after any number of asks, it
// gives the first articles of an unstopped read.

#include "data/parsers/FeedEntries.h"
#include "data/parsers/PostsParser.h"
#include "data/reader/ParserServiceClient.h"
#include "sync/ItemIdPipeline.h"
#include "tests/data/ArticleFields.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QSet>

using namespace tavik;

namespace {

class ItemsReplyClient : public ParserServiceClient
{
public:
    QString selfUserID() override { return QStringLiteral("01234567890123456789"); }
    void set_contid(const QString &) override { }
};

// What an entry gives its article, without what the feed gives every entry
// (its continuation and self link), which a read may not have come to.
QList<QStringList> ownFieldsOf(const QList<ArticlePtr> &articles)
{
    QList<QStringList> fields;
    for (const ArticlePtr &article : articles) {
        if (!article || !article->labels() || !article->enclosures())
            fuzz::fail("every article has its labels and enclosures");
        article->setContid(QString());
        article->setSubscriptionID(QString());
        fields.append(test::articleFields(*article));
    }
    return fields;
}

bool startsWith(const QList<QStringList> &list, const QList<QStringList> &prefix)
{
    return list.size() >= prefix.size() && list.first(prefix.size()) == prefix;
}

// Whether a link of the reply may name the friends' shared items: its
// name, in any case, or a reference that may spell it, in a link's tag.
bool mayNameTheFriendsStream(const QByteArray &input)
{
    if (input.toLower().contains("friends"))
        return true;
    for (qsizetype at = input.indexOf("<link"); at >= 0; at = input.indexOf("<link", at + 1)) {
        const qsizetype end = input.indexOf('>', at);
        if (input.mid(at, end < 0 ? -1 : end - at).contains('&'))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    ItemsReplyClient client;
    PostsParser::Reading firstRead;
    PostsParser::Reading readOn;
    fuzz::noThrow("reading the reply throws nothing", [&] {
        PostsParser first;
        first.setGoogcon(&client);
        firstRead = first.readReply(input);
        PostsParser parser;
        parser.setGoogcon(&client);
        readOn = ItemIdPipeline::readItemsReply(parser, input);
    });
    if (readOn.stopped)
        fuzz::fail("nothing asked the read to stop");
    const QList<QStringList> first = ownFieldsOf(firstRead.articles);
    const QList<QStringList> all = ownFieldsOf(readOn.articles);
    if (readOn.whole != firstRead.whole || (readOn.whole && all != first))
        fuzz::fail("a reply read whole is read as the first read reads it");
    // The friends' self link decides which entries are kept, those read
    // before it too: one that only a read on past a break or a stop comes
    // to changes what came before.
    if (readOn.whole || mayNameTheFriendsStream(input))
        return 0;
    if (!startsWith(all, first))
        fuzz::fail("reading on begins with what the first read gave",
                   QStringLiteral("%1 articles against %2").arg(all.size()).arg(first.size()));
    QSet<QString> given;
    for (qsizetype at = 0; at < readOn.articles.size(); ++at) {
        const QString id = readOn.articles.at(at)->postID().trimmed();
        if (at >= first.size() && !id.isEmpty() && given.contains(id))
            fuzz::fail("past the first break an item is handed over once", id);
        given.insert(id);
    }
    const qsizetype entries = FeedEntries::find(input).starts.size();
    if (all.size() - first.size() > entries)
        fuzz::fail("no more articles past the first break than entries",
                   QStringLiteral("%1 articles, %2 entries").arg(all.size()).arg(entries));

    // Stopped at the nth ask, whatever it was reading then.
    const int stopAt = data[0] % 32;
    int asked = 0;
    PostsParser stopping;
    stopping.setGoogcon(&client);
    stopping.setStopRequested([&] { return ++asked > stopAt; });
    PostsParser::Reading stopped;
    fuzz::noThrow("a stopped read throws nothing", [&] {
        stopped = stopping.readReplyPastBreaks(
            input, ItemIdPipeline::endsItsDocument(input) ? ItemIdPipeline::BatchSize + 1 : 0);
    });
    const QList<QStringList> beforeTheStop = ownFieldsOf(stopped.articles);
    if (!startsWith(all, beforeTheStop) || (!stopped.stopped && beforeTheStop != all))
        fuzz::fail(
            "a stopped read gives the first articles of an unstopped one",
            QStringLiteral("%1 articles against %2").arg(beforeTheStop.size()).arg(all.size()));
    return 0;
}
