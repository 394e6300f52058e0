#include "data/parsers/SubscriptionParser.h"

#include "data/parsers/XmlDocument.h"

namespace tavik {

namespace {

// Null when the element is not a subscription: the service always sends
// these three, and whatever follows an element without them is not trusted
// either.
SubscriptionObjectPtr subscriptionFrom(const XmlElement &entry)
{
    const XmlElement title = entry.firstChildWhere("string", "name", "title");
    const XmlElement id = entry.firstChildWhere("string", "name", "id");
    const XmlElement firstItem = entry.firstChildWhere("number", "name", "firstitemmsec");
    if (!title || !id || !firstItem)
        return nullptr;

    auto subscription = std::make_shared<SubscriptionObject>();
    subscription->setTitle(title.text());
    subscription->setIdname(id.text());
    // A subscription the user never placed has no sort id; it is kept (with
    // a null sortId) rather than ending the list, which would drop every
    // subscription after it.
    subscription->setSortId(entry.firstChildWhere("string", "name", "sortid").text());
    subscription->setLastUpdate(firstItem.text());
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

QList<SubscriptionObjectPtr> SubscriptionParser::parseXML(const QByteArray &utf8) const
{
    // One entry at a time: the whole tree of a large account's list would
    // take about sixteen times the reply.
    QList<SubscriptionObjectPtr> subscriptions;
    const bool wellFormed = XmlDocument::forEachListItem(utf8, [&](const XmlElement &entry) {
        SubscriptionObjectPtr subscription = subscriptionFrom(entry);
        if (!subscription)
            return false;
        subscriptions.append(std::move(subscription));
        return true;
    });
    if (!wellFormed)
        subscriptions.clear();
    return subscriptions;
}

} // namespace tavik
