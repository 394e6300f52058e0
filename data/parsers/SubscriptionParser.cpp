#include "data/parsers/SubscriptionParser.h"

#include "data/parsers/XmlDocument.h"

namespace tavik {

namespace {

// Null when the entry names no feed. The service always sends a title, an
// id and firstitemmsec; an entry without its title or firstitemmsec still
// names a subscribed feed, and is kept (titled by its address) rather than
// read as a feed gone.
SubscriptionObjectPtr subscriptionFrom(const XmlElement &entry)
{
    const XmlElement id = entry.firstChildWhere("string", "name", "id");
    if (!id || id.text().isEmpty())
        return nullptr;

    auto subscription = std::make_shared<SubscriptionObject>();
    subscription->setIdname(id.text());
    const XmlElement title = entry.firstChildWhere("string", "name", "title");
    if (title) {
        subscription->setTitle(title.text());
    } else {
        QString address = id.text();
        if (address.startsWith(QLatin1String("feed/")))
            address.remove(0, 5);
        subscription->setTitle(address);
    }
    // A subscription the user never placed has no sort id; it is kept (with
    // a null sortId) rather than ending the list, which would drop every
    // subscription after it.
    subscription->setSortId(entry.firstChildWhere("string", "name", "sortid").text());
    subscription->setLastUpdate(
        entry.firstChildWhere("number", "name", "firstitemmsec").textOrEmpty());
    subscription->setHtmlUrl(entry.firstChildWhere("string", "name", "htmlUrl").text());

    QStringList cats;
    for (const XmlElement &category :
         entry.firstChildWhere("list", "name", "categories").children("object")) {
        for (const XmlElement &catId : category.childrenWhere("string", "name", "id"))
            cats.append(catId.text());
    }
    subscription->setCats(cats);
    return subscription;
}

} // namespace

SubscriptionParser::Reading SubscriptionParser::read(const QByteArray &utf8) const
{
    // One entry at a time: the whole tree of a large account's list would
    // take about sixteen times the reply.
    Reading reading;
    bool everyEntryNamesAFeed = true;
    const bool wellFormed = XmlDocument::forEachListItem(utf8, [&](const XmlElement &entry) {
        SubscriptionObjectPtr subscription = subscriptionFrom(entry);
        if (!subscription) {
            everyEntryNamesAFeed = false;
            return false;
        }
        reading.subscriptions.append(std::move(subscription));
        return true;
    });
    reading.whole = wellFormed && everyEntryNamesAFeed;
    if (!reading.whole)
        reading.subscriptions.clear();
    return reading;
}

QList<SubscriptionObjectPtr> SubscriptionParser::parseXML(const QByteArray &utf8) const
{
    return read(utf8).subscriptions;
}

} // namespace tavik
