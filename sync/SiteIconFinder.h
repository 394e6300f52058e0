#pragma once

#include "support/http/ReplyLimits.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <atomic>

namespace tavik {

class ImageCodecPort;

// Finds a site's icon: the usual icon files at the host's root, then the
// shortcut-icon link of the site's page. Requests are plain GETs without
// cookies or credentials, over http or https only, each capped in size; only
// bytes the codec reads as an image count. Blocking, on the caller's thread.
class SiteIconFinder
{
public:
    struct Timeouts
    {
        double ico;
        double png;
        double bmp;
        double page;
    };
    static constexpr Timeouts StartupTimeouts { 5, 10, 5, 10 };
    static constexpr Timeouts SingleFeedTimeouts { 15, 15, 15, 15 };

    // A site icon or a page larger than these is no icon and no page.

    // `cancel` (may be null) stops a request under way.
    explicit SiteIconFinder(const ImageCodecPort &codec, const std::atomic<bool> *cancel = nullptr);

    // The icon of `host` as TIFF, or empty; `pageUrl` is the page searched
    // for a link and the base the link is resolved against.
    QByteArray findIcon(const QString &host, const QUrl &pageUrl, const Timeouts &timeouts) const;

    // The page's text in the charset its Content-Type names (UTF-8 when it
    // names none or one ICU does not know); null when the bytes do not
    // decode in it.
    static QString decodePage(const QByteArray &body, const QByteArray &contentType);
    // The address of the page's shortcut-icon link (rel before href first,
    // then href before rel); null when it has none.
    static QString shortcutIconLink(const QString &pageText);

private:
    // The body of a reply, or a null array when no reply came.
    QByteArray fetch(const QUrl &url, double timeout, ReplyKind kind,
                     QByteArray *contentType = nullptr) const;
    QByteArray iconAt(const QUrl &url, double timeout) const;

    const ImageCodecPort &m_codec;
    const std::atomic<bool> *m_cancel;
};

} // namespace tavik
