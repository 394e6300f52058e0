// The parsers of the service's XML list replies (subscriptions, unread
// counts, tags, folder order, search, likers) on any bytes. Nothing leaves
// them, the tag order holds every tag the reply lists, and a list read whole
// one entry at a time is whole for the whole-tree reading too.

#include "data/parsers/PrefsParser.h"
#include "data/parsers/SearchParser.h"
#include "data/parsers/SubscriptionParser.h"
#include "data/parsers/TagListParser.h"
#include "data/parsers/UnreadParser.h"
#include "data/parsers/XmlDocument.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QSet>

using namespace tavik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    fuzz::noThrow("the subscriptions throw nothing", [&] {
        const bool whole = SubscriptionParser().read(input).whole;
        const bool wellFormed = XmlDocument::fromBytes(input).isValid();
        if (XmlDocument::readsWhole(input) != wellFormed)
            fuzz::fail("the streaming read is whole where the tree is well-formed");
        if (whole && !wellFormed)
            fuzz::fail("a subscription list read whole is well-formed");
    });
    fuzz::noThrow("the unread counts throw nothing", [&] { UnreadParser().parseXML(input); });
    fuzz::noThrow("the search results throw nothing", [&] {
        SearchParser search;
        search.parseXML(input);
        search.parseLikers(input);
    });
    fuzz::noThrow("the folder order throws nothing", [&] {
        PrefsParser prefs;
        prefs.parseXML(input, QStringLiteral("/state/com.google/root"));
        prefs.parseXML(input, QStringLiteral("/label/News"));
    });
    fuzz::noThrow("the tag order throws nothing", [&] {
        // The reply's own text doubles as the ordering string, so that its
        // sort ids are sometimes named in it.
        const QString sortString = QString::fromUtf8(input.right(64));
        const QStringList ordered = TagListParser().parseXML(input, sortString);
        const QStringList unordered = TagListParser().parseXML(input, QString());
        const QSet<QString> all(unordered.begin(), unordered.end());
        const QSet<QString> placed(ordered.begin(), ordered.end());
        if (placed != all)
            fuzz::fail("the tag order holds every tag of the reply", sortString);
    });
    return 0;
}
