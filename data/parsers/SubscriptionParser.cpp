#include "data/parsers/SubscriptionParser.h"

#include "data/parsers/ObjectListReply.h"

namespace tavik {

QList<SubscriptionObjectPtr> SubscriptionParser::parseXML(const QByteArray &utf8) const
{
    QList<SubscriptionObjectPtr> subscriptions;
    const XmlDocument document = XmlDocument::fromBytes(utf8);
    for (const XmlElement &entry : objectListItems(document)) {
        const XmlElement title = entry.firstChildWhere("string", "name", "title");
        const XmlElement id = entry.firstChildWhere("string", "name", "id");
        const XmlElement firstItem = entry.firstChildWhere("number", "name", "firstitemmsec");
        // The service always sends these three; an element without them is not
        // a subscription and whatever follows it is not trusted either.
        if (!title || !id || !firstItem)
            break;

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
        subscriptions.append(subscription);
    }
    return subscriptions;
}

} // namespace tavik
