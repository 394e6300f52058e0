/*
 * Supplies the reading code's outside host names: a fixed built-in set, overlaid field by field
 * from user defaults through a table of setting keys and member pointers. fromDefaults() starts
 * from builtIn() and replaces a field only when its setting holds a plain host, which it
 * lower-cases.
 */
#include "reading/ReadingHosts.h"

#include "platform/UserDefaults.h"

namespace tavik {

namespace {

struct HostSetting
{
    const char *key;
    QString ReadingHosts::*field;
};

// Each row pairs a defaults key with the member it overrides, so fromDefaults() needs one loop
// instead of one statement per host.
const HostSetting HostSettings[] = {
    { "hostFlickr", &ReadingHosts::flickr },
    { "hostTweetPhotoService", &ReadingHosts::tweetPhotoService },
    { "hostTweetPhotoSuccessor", &ReadingHosts::tweetPhotoSuccessor },
    { "hostTweetPhotoApi", &ReadingHosts::tweetPhotoApi },
    { "hostInstagramShort", &ReadingHosts::instagramShort },
    { "hostTwitter", &ReadingHosts::twitter },
    { "hostTwitPic", &ReadingHosts::twitPic },
    { "hostTweetPhoto", &ReadingHosts::tweetPhoto },
    { "hostYfrog", &ReadingHosts::yfrog },
    { "hostFlashPlayer", &ReadingHosts::flashPlayer },
};

} // namespace

const ReadingHosts &ReadingHosts::builtIn()
{
    // Aggregate initialisation follows the struct's field order, so these values must stay in that
    // order.
    static const ReadingHosts hosts {
        QStringLiteral("www.flickr.com"),    QStringLiteral("plixi.com"),
        QStringLiteral("lockerz.com"),       QStringLiteral("api.plixi.com"),
        QStringLiteral("instagr.am"),        QStringLiteral("twitter.com"),
        QStringLiteral("twitpic.com"),       QStringLiteral("tweetphoto.com"),
        QStringLiteral("yfrog.com"),         QStringLiteral("www.adobe.com"),
    };
    return hosts;
}

ReadingHosts ReadingHosts::fromDefaults(const UserDefaults &defaults)
{
    ReadingHosts hosts = builtIn();
    for (const HostSetting &setting : HostSettings) {
        const QString value = defaults.stringForKey(QString::fromLatin1(setting.key));
        // An unset or malformed setting leaves the built-in host in place.
        if (isPlainHost(value))
            hosts.*setting.field = value.toLower();
    }
    return hosts;
}

QString ReadingHosts::siteLabel(const QString &host)
{
    const QStringList labels = host.split(QLatin1Char('.'));
    return labels.size() >= 2 ? labels.at(labels.size() - 2) : host;
}

bool ReadingHosts::isPlainHost(const QString &text)
{
    if (text.isEmpty() || text.startsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : text) {
        // Non-ASCII letters and digits are refused along with every other character outside "-"
        // and ".".
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('-')
            && c != QLatin1Char('.'))
            return false;
    }
    return true;
}

} // namespace tavik
