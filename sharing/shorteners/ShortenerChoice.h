#pragma once

#include <QString>
#include <functional>

namespace tavik {

// Which shortener the "urlshortening" setting picks. Exactly one is asked,
// once; an empty answer is not retried elsewhere.
class ShortenerChoice
{
public:
    ShortenerChoice() = delete;

    enum class Shortener {
        None,
        Plain,
        Bitly,
        Keyed,
        FirstLine,
        ReaderService,
        BitlyShortDomain,
    };

    static Shortener forValue(qint64 value);

    // "urlshortening", 6 (the reader service's) when it has no value at all.
    static qint64 currentValue();

    // The reader service's shortener (GoogleConnector::shortenURL), which
    // needs the signed-in client the caller holds.
    using ReaderShortener = std::function<QString(const QString &longUrl)>;

    // The short link by the chosen shortener, "" on failure or with none.
    // Blocks for the request.
    static QString shorten(Shortener shortener, const QString &longUrl,
                           const ReaderShortener &readerShortener);
};

} // namespace tavik
