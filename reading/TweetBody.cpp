/*
 * Turns a tweet body into HTML: it collects photo ids from five photo sites, links plain URLs,
 * @names and #tags, then appends one image block per collected id. The sites are built on each
 * call from the configured hosts, and ids are keyed by site pointer so collecting and appending
 * can use different orders. A regex failure stops the work, but the text produced so far is still
 * returned.
 */
#include "reading/TweetBody.h"

#include "support/regex/RegexOperations.h"

#include <array>

namespace tavik {

namespace {

// The label, with any dot escaped, sits between a lower-case subdomain prefix and a top-level
// domain in process()'s patterns.
QString quotedLabel(const QString &host)
{
    return QString(ReadingHosts::siteLabel(host)).replace(QLatin1Char('.'), QLatin1String("\\."));
}

} // namespace

TweetBody::TweetBody(const ReadingHosts &hosts)
    : m_hosts(hosts)
{ }

bool TweetBody::isTweet(const QString &linkurl) const
{
    // Only plain http links count; the trailing slash keeps a longer host that shares the prefix
    // from matching.
    return linkurl.startsWith(QStringLiteral("http://%1/").arg(m_hosts.twitter));
}

QString TweetBody::photoBlock(const PhotoSite &site, const QString &id) const
{
    const QString page = QStringLiteral("http://") + site.host + site.idPath.arg(id);
    // Sites served through the image API get a medium image of their photo page; the others fill
    // their own image path with the id.
    const QString source = site.viaImageApi
        ? QStringLiteral("http://%1/api/tpapi.svc/imagefromurl?size=medium&url=%2")
              .arg(m_hosts.tweetPhotoApi, page)
        : site.imagePath.arg(id);
    // The "#" suffix of the service sites goes on the link only, not on the page address passed to
    // the image API.
    return QStringLiteral(" <div style=\"padding-top:10px;\"><a href=\"%1%2\" title=\"Show on %3\">"
                          "<img src=\"%4\" style=\"max-width:520px;max-height:680px;margin:10px;\""
                          " /></a></div>")
        .arg(page, site.pageSuffix, ReadingHosts::siteLabel(site.host), source);
}

QString TweetBody::process(const QString &body) const
{
    // Collected in the order of the patterns, appended in the order of the
    // blocks: the image service's two sites come before yfrog.
    const PhotoSite twitPic { m_hosts.twitPic,  QStringLiteral("([a-zA-Z0-9]+)"),
                              QStringLiteral("/%1"), false,
                              QStringLiteral("http://%1/show/full/").arg(m_hosts.twitPic)
                                  + QStringLiteral("%1"),
                              QString() };
    const PhotoSite tweetPhoto { m_hosts.tweetPhoto, QStringLiteral("([0-9]+)"),
                                 QStringLiteral("/%1"), true, QString(), QString() };
    const PhotoSite yfrog { m_hosts.yfrog, QStringLiteral("([a-zA-Z0-9]+)"),
                            QStringLiteral("/%1"), false,
                            QStringLiteral("http://%1/").arg(m_hosts.yfrog)
                                + QStringLiteral("%1:iphone"),
                            QString() };
    const PhotoSite service { m_hosts.tweetPhotoService, QStringLiteral("p/([0-9]+)"),
                              QStringLiteral("/p/%1"), true, QString(), QStringLiteral("#") };
    const PhotoSite successor { m_hosts.tweetPhotoSuccessor, QStringLiteral("s/([0-9]+)"),
                                QStringLiteral("/s/%1"), true, QString(), QStringLiteral("#") };
    const std::array<const PhotoSite *, 5> collectOrder { &twitPic, &tweetPhoto, &yfrog, &service,
                                                          &successor };
    const std::array<const PhotoSite *, 5> appendOrder { &twitPic, &tweetPhoto, &service,
                                                         &successor, &yfrog };

    // Works on a copy, so a thrown regex error still leaves a partly processed text to return.
    QString out = body;
    try {
        QHash<const PhotoSite *, QStringList> ids;
        // Ids are taken before the rewriting below, which writes each URL into its anchor twice.
        for (const PhotoSite *site : collectOrder) {
            const QString pattern = QStringLiteral("http://[a-z.]*%1\\.[a-z]+/%2")
                                        .arg(quotedLabel(site->host), site->idPattern);
            ids.insert(site, componentsMatchedByRegex(out, pattern, 1));
        }
        // A quote or ">" before "http" leaves URLs already inside attributes or anchors alone; the
        // URL runs up to the first blank, parenthesis or "$".
        replaceOccurrencesOfRegex(out, QStringLiteral("([^\\\">])http([s]?):\\/\\/([^\\ \\(\\)$]*)"),
                                  QStringLiteral("$1<a href=\"http$2://$3\">http$2://$3</a>"));
        // The excluded preceding characters keep addresses such as a@b and names already linked as
        // they are.
        replaceOccurrencesOfRegex(
            out, QStringLiteral("([^a-zA-Z0-9_\\\">])@([a-zA-Z0-9_]+)"),
            QStringLiteral("$1<a href=\"http://%1/$2\" title=\"$2 on Twitter\">@$2</a>")
                .arg(m_hosts.twitter));
        // Only a tag after a blank is linked; "%23" is the encoded "#" of the search query.
        replaceOccurrencesOfRegex(
            out, QStringLiteral(" #([a-zA-Z0-9_]+)"),
            QStringLiteral(" <a href=\"http://%1/search?q=%23$1\" title=\"Search for $1 on "
                           "Twitter\">#$1</a>")
                .arg(m_hosts.twitter));
        for (const PhotoSite *site : appendOrder) {
            for (const QString &id : ids.value(site))
                out += photoBlock(*site, id);
        }
    } catch (const RegexException &) {
        // Rendering goes on with the body as far as it got.
    }
    return out;
}

} // namespace tavik
