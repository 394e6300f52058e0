#pragma once

#include <QString>

namespace tavik {

// How a stream id is put into a query fragment ("s=%@&", "xt=%@&").
class StreamEscaping
{
public:
    StreamEscaping() = delete;

    // The id percent-escaped for UTF-8, then ? @ & blank , / : = replaced by
    // their percent forms in that order; + # ; are encoded too, since the
    // service reads a "+" as a blank and "#" would end the URL.
    static QString escapedStreamId(const QString &streamId);
    // The same for an excluded feed ("xt="), which keeps its "/" and ":".
    static QString escapedExcludedStreamId(const QString &streamId);
};

} // namespace tavik
