#include "data/records/ItemMediaLinks.h"

#include "support/regex/RegexOperations.h"

#include <array>

namespace tavik {

namespace {

struct PhotoService
{
    const char *marker; // the service's name as its links write it, with the dot
    const char *pattern;
    const char *enclosureName;
    const char *enclosureUrl;
    const char *cacheUrl;
};

// The picture pages themselves are not pictures: each link is mapped to the
// service's address of the image. twitpic's images are cached from its www
// host, where the full-size image is served without a redirect.
const PhotoService kPhotoServices[] = {
    { "twitpic.", R"(http\:\/\/[a-z\.]*twitpic\.[a-z]+\/([a-zA-Z0-9]+))", "twitpic_%1.jpg",
      "http://twitpic.com/show/full/%1", "http://www.twitpic.com/show/full/%1" },
    { "tweetphoto.", R"(http\:\/\/[a-z\.]*tweetphoto\.[a-z]+\/([0-9]+))", "tweetphoto_%1.jpg",
      "http://tweetphotoapi.com/api/tpapi.svc/imagefromurl?size=medium&url=http://tweetphoto.com/"
      "%1",
      "http://tweetphotoapi.com/api/tpapi.svc/imagefromurl?size=medium&url=http://tweetphoto.com/"
      "%1" },
    { "yfrog.", R"(http\:\/\/[a-z\.]*yfrog\.[a-z]+\/([a-zA-Z0-9]+))", "yfrog_%1.jpg",
      "http://yfrog.com/%1:iphone", "http://yfrog.com/%1:iphone" },
};

const QString kImagePattern = QStringLiteral(R"re(<.*?[iI][mM][gG].*?[sS][rR][cC]="(.+?)".*?>)re");

bool isHostChar(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('.');
}

// Every pattern is "http://", a run of [a-z.], then the service's name and a
// dot, so a service whose name never ends such a run cannot match. Finding
// that out in one pass over the links spares three regular-expression scans
// of every body that has no picture link, which is nearly all of them.
std::array<bool, std::size(kPhotoServices)> servicesMentioned(const QString &html)
{
    std::array<bool, std::size(kPhotoServices)> mentioned {};
    const QStringView text(html);
    const QStringView scheme(u"http://");
    for (qsizetype at = text.indexOf(scheme); at >= 0; at = text.indexOf(scheme, at)) {
        at += scheme.size();
        qsizetype end = at;
        while (end < text.size() && isHostChar(text[end]))
            ++end;
        const QStringView host = text.mid(at, end - at);
        for (std::size_t i = 0; i < std::size(kPhotoServices); ++i) {
            if (host.contains(QLatin1String(kPhotoServices[i].marker)))
                mentioned[i] = true;
        }
        at = end;
    }
    return mentioned;
}

} // namespace

bool ItemMediaLinks::mayHavePhotoLinks(QByteArrayView utf8)
{
    // Every link found names its service, marker and dot, in ASCII.
    for (const PhotoService &service : kPhotoServices) {
        if (utf8.contains(service.marker))
            return true;
    }
    return false;
}

QList<PhotoLink> ItemMediaLinks::photoLinksIn(const QString &html)
{
    QList<PhotoLink> links;
    const auto mentioned = servicesMentioned(html);
    for (std::size_t i = 0; i < std::size(kPhotoServices); ++i) {
        const PhotoService &service = kPhotoServices[i];
        if (!mentioned[i])
            continue;
        const QStringList ids
            = componentsMatchedByRegex(html, QString::fromLatin1(service.pattern), 1);
        for (const QString &id : ids) {
            links.append({ QString::fromLatin1(service.enclosureName).arg(id),
                           QString::fromLatin1(service.enclosureUrl).arg(id),
                           QString::fromLatin1(service.cacheUrl).arg(id) });
        }
    }
    return links;
}

QStringList ItemMediaLinks::imageSourcesIn(const QString &html)
{
    if (!html.contains(QLatin1String("src="), Qt::CaseInsensitive))
        return {};
    return componentsMatchedByRegex(html, kImagePattern, 1);
}

} // namespace tavik
