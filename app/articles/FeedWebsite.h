#pragma once

#include "data/parsers/ItemIdListParser.h"

#include <QList>
#include <QString>

namespace tavik {

class GoogleConnector;

// A feed's website, as the service knows it: the newest item of the feed's
// stream is fetched and the feed's alternate address (else its own) read
// from it. Two requests: run it on a worker.
class FeedWebsite
{
public:
    FeedWebsite() = delete;

    // "" when the service has no item, no data or no address.
    static QString alternateURLForFeed(GoogleConnector &connector, const QString &feedKey);
    // The item-list form: every "i=" part, then every "it=" part.
    static QString idList(const QList<ItemIdRecord> &records);
};

} // namespace tavik
