/*
 * Maps the stored urlshortening number to a shortener and runs that one. forValue turns the number
 * into the enum, and currentValue reads the setting, with 6 when nothing is stored. shorten builds
 * a fresh client of the chosen kind for one blocking call, or calls the reader service function
 * supplied by the caller.
 */
#include "sharing/shorteners/ShortenerChoice.h"

#include "platform/UserDefaults.h"
#include "sharing/shorteners/BitlyLinker.h"
#include "sharing/shorteners/FirstLineLinker.h"
#include "sharing/shorteners/KeyedShortLinker.h"
#include "sharing/shorteners/PlainShortLinker.h"

namespace tavik {

ShortenerChoice::Shortener ShortenerChoice::forValue(qint64 value)
{
    // Negatives, values above 7 and any other unlisted number give None, which shorten turns into
    // "".
    switch (value) {
    // 2 and 4 once chose services that closed; the plain one took their place.
    case 0:
    case 2:
    case 4:
        return Shortener::Plain;
    case 1:
        return Shortener::Bitly;
    case 3:
        return Shortener::Keyed;
    case 5:
        return Shortener::FirstLine;
    case 6:
        return Shortener::ReaderService;
    case 7:
        return Shortener::BitlyShortDomain;
    default:
        return Shortener::None;
    }
}

qint64 ShortenerChoice::currentValue()
{
    const QString key = QStringLiteral("urlshortening");
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // Presence is tested with objectForKey, so a stored 0 stays 0 (Plain) instead of falling back
    // to 6.
    return defaults.objectForKey(key).isValid() ? defaults.integerForKey(key) : 6;
}

QString ShortenerChoice::shorten(Shortener shortener, const QString &longUrl,
                                 const ReaderShortener &readerShortener)
{
    switch (shortener) {
    case Shortener::Plain:
        return PlainShortLinker().getShortForURL(longUrl);
    case Shortener::Bitly:
        return BitlyLinker().getShortForURL(longUrl);
    case Shortener::Keyed:
        return KeyedShortLinker().getShortForURL(longUrl);
    case Shortener::FirstLine:
        return FirstLineLinker().getShortForURL(longUrl);
    case Shortener::ReaderService:
        // An empty function or a null URL gives "" without a call, the same null rule the client
        // classes apply.
        return readerShortener && !longUrl.isNull() ? readerShortener(longUrl) : QStringLiteral("");
    case Shortener::BitlyShortDomain:
        return BitlyLinker().getShortForURL(longUrl, 1);
    // None leaves the switch and reaches the shared "" return.
    case Shortener::None:
        break;
    }
    return QStringLiteral("");
}

} // namespace tavik
