#pragma once

#include "reading/ReadingHosts.h"

#include <QString>

namespace tavik {

// The body of an item from the short-message site: bare links, names and
// hashtags become links, and every photo page the body names gets its
// picture appended below.
class TweetBody
{
public:
    explicit TweetBody(const ReadingHosts &hosts = ReadingHosts::builtIn());

    // Whether the item's link is on the short-message site ("http://<host>/").
    bool isTweet(const QString &linkurl) const;

    // The body with links, names and hashtags made links and the photo blocks
    // appended. A pattern that fails leaves the body as far as it got.
    QString process(const QString &body) const;

private:
    struct PhotoSite
    {
        QString host;
        QString idPattern; // the id path after the host, capture 1 the id
        QString idPath; // "%1" is the id
        bool viaImageApi;
        QString imagePath; // for sites that serve their own images; "%1" the id
        QString pageSuffix;
    };

    QString photoBlock(const PhotoSite &site, const QString &id) const;

    ReadingHosts m_hosts;
};

} // namespace tavik
