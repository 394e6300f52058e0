#include "reading/PhotoLinks.h"

#include "data/records/Article.h"
#include "support/regex/RegexOperations.h"

#include <cstring>

namespace tavik {

namespace {

// A host quoted for an ICU pattern; hosts are plain (letters, digits, "-",
// "."), so only the dots need escaping.
QString quoted(const QString &host)
{
    return QString(host).replace(QLatin1Char('.'), QLatin1String("\\."));
}

// memmem skips through a body many times faster than a byte-by-byte search.
bool holds(QByteArrayView text, QByteArrayView needle)
{
    if (needle.isEmpty())
        return true;
    // An empty view may carry no pointer at all, which memmem must not see.
    if (text.size() < needle.size())
        return false;
    return memmem(text.data(), size_t(text.size()), needle.data(), size_t(needle.size()))
        != nullptr;
}

} // namespace

PhotoLinks::PhotoLinks(const ReadingHosts &hosts)
{
    const QString flickr = ReadingHosts::siteLabel(hosts.flickr);
    const QString service = ReadingHosts::siteLabel(hosts.tweetPhotoService);
    const QString successor = ReadingHosts::siteLabel(hosts.tweetPhotoSuccessor);
    const QString api = QStringLiteral("http://%1/api/tpapi.svc/imagefromurl?size=big&url=")
                            .arg(hosts.tweetPhotoApi);
    m_patterns = {
        { flickr + QLatin1Char('.'),
          QStringLiteral("http://[a-z.]*%1\\.[a-z]+/photos/[a-zA-Z0-9]+/([0-9]+)")
              .arg(quoted(flickr)),
          QString(), QStringLiteral(".flickr.jpg"), QStringLiteral("flickrdownload://") },
        { service + QLatin1Char('.'),
          QStringLiteral("http://[a-z.]*%1\\.[a-z]+/p/([0-9]+)").arg(quoted(service)), QString(),
          QStringLiteral(".jpg"),
          api + QStringLiteral("http://%1/p/").arg(hosts.tweetPhotoService) },
        { successor + QLatin1Char('.'),
          QStringLiteral("http://[a-z.]*%1\\.[a-z]+/s/([0-9]+)").arg(quoted(successor)), QString(),
          QStringLiteral(".jpg"),
          api + QStringLiteral("http://%1/s/").arg(hosts.tweetPhotoSuccessor) },
        { hosts.instagramShort,
          QStringLiteral("http://[a-z.]*%1/p/([a-zA-Z0-9]+)").arg(quoted(hosts.instagramShort)),
          QString(), QStringLiteral(".jpg"), QStringLiteral("instagrdownload://") },
    };
    for (Pattern &pattern : m_patterns)
        pattern.needleUtf8 = pattern.needle.toUtf8();
}

void PhotoLinks::appendMatches(const QString &text, const Pattern &pattern, QList<Enclosure> &found)
{
    try {
        for (const QString &id : componentsMatchedByRegex(text, pattern.regex, 1))
            found.append({ pattern.namePrefix + id + pattern.nameSuffix, pattern.urlPrefix + id });
    } catch (const RegexException &) {
        // A pattern that cannot run finds nothing.
    }
}

QList<PhotoLinks::Enclosure> PhotoLinks::enclosuresIn(const QString &text) const
{
    QList<Enclosure> found;
    // Bodies run to many kilobytes and almost never hold a photo link: a
    // plain search for the site's name spares the patterns.
    if (!text.contains(QLatin1String("http://")))
        return found;
    for (const Pattern &pattern : m_patterns)
        if (text.contains(pattern.needle))
            appendMatches(text, pattern, found);
    return found;
}

// UTF-8 is self-synchronising: a text holds the needle's bytes exactly when
// its conversion holds the needle, so the conversion waits for a hit.
QList<PhotoLinks::Enclosure> PhotoLinks::enclosuresInUtf8(QByteArrayView text) const
{
    QList<Enclosure> found;
    if (!holds(text, "http://"))
        return found;
    QString converted;
    for (const Pattern &pattern : m_patterns) {
        if (!holds(text, pattern.needleUtf8))
            continue;
        if (converted.isNull())
            converted = QString::fromUtf8(text.data(), text.size());
        appendMatches(converted, pattern, found);
    }
    return found;
}

void PhotoLinks::addTo(Article &article) const
{
    QList<Enclosure> found = enclosuresIn(article.content());
    found += enclosuresIn(article.summary());
    addFound(article, found);
}

void PhotoLinks::addFound(Article &article, const QList<Enclosure> &found)
{
    if (found.isEmpty())
        return;
    // A new dictionary replaces the old one: copies of the article share it.
    QMap<QString, QString> enclosures = article.enclosures()->toMap();
    for (const Enclosure &enclosure : found)
        enclosures.insert(enclosure.name, enclosure.url);
    article.setEnclosures(std::make_shared<ArticleEnclosures>(std::move(enclosures)));
    article.setHasEnclosures(true);
}

} // namespace tavik
