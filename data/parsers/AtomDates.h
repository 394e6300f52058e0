#pragma once

#include <QDateTime>
#include <QString>

namespace tavik {

// The two time forms of the service's Atom items.
class AtomDates
{
public:
    // "gr:crawl-timestamp-msec": milliseconds since 1970 (UTC), kept to the
    // millisecond. Invalid when shorter than 4 characters or not a number,
    // which sends the reader to the "published"/"updated" elements.
    static QDateTime fromCrawlTimestamp(const QString &msec);

    // An RFC 3339 timestamp ("2011-05-03T12:00:00Z", fractions and offsets
    // allowed), as UTC. Invalid for anything else.
    static QDateTime fromRFC3339(const QString &text);
};

} // namespace tavik
