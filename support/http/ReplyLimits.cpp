#include "support/http/ReplyLimits.h"

#include <QCoreApplication>
#include <array>

namespace tavik {

namespace {

constexpr qint64 MB = 1024 * 1024;

struct Limit
{
    ReplyKind kind;
    qint64 maximumBytes;
    const char *description;
};

// The one table of reply sizes. A reply parsed into one tree (the JSON
// value, an XML document) takes up to about sixteen times its size while it
// is read, so no kind parsed that way goes above 32 MB; each is still several
// times the largest reply a real account sends (50,000 item ids with their
// streams come to about 20 MB). The subscription list is read one entry at
// a time and needs only a few times its size (the text, its UTF-8 copy and
// the subscriptions made of it), so it may be as long as 55,000 feeds and
// more make it.
constexpr std::array<Limit, 10> limits { {
    { ReplyKind::Other, 16 * MB, QT_TRANSLATE_NOOP("ReplyLimits", "replies") },
    { ReplyKind::Small, 1 * MB, QT_TRANSLATE_NOOP("ReplyLimits", "short replies") },
    { ReplyKind::List, 16 * MB, QT_TRANSLATE_NOOP("ReplyLimits", "list replies") },
    { ReplyKind::SubscriptionList, 64 * MB,
      QT_TRANSLATE_NOOP("ReplyLimits", "subscription lists") },
    { ReplyKind::IdList, 32 * MB, QT_TRANSLATE_NOOP("ReplyLimits", "item-id lists") },
    { ReplyKind::ItemContents, 32 * MB, QT_TRANSLATE_NOOP("ReplyLimits", "item contents") },
    { ReplyKind::Image, 16 * MB, QT_TRANSLATE_NOOP("ReplyLimits", "images") },
    { ReplyKind::Icon, 1 * MB, QT_TRANSLATE_NOOP("ReplyLimits", "icons") },
    { ReplyKind::Page, 2 * MB, QT_TRANSLATE_NOOP("ReplyLimits", "web pages") },
    { ReplyKind::Download, 256 * MB, QT_TRANSLATE_NOOP("ReplyLimits", "downloads") },
} };

const Limit &limitFor(ReplyKind kind)
{
    for (const Limit &limit : limits) {
        if (limit.kind == kind)
            return limit;
    }
    return limits.front();
}

} // namespace

qint64 ReplyLimits::maximumBytes(ReplyKind kind)
{
    return limitFor(kind).maximumBytes;
}

QString ReplyLimits::description(ReplyKind kind)
{
    return QCoreApplication::translate("ReplyLimits", limitFor(kind).description);
}

} // namespace tavik
