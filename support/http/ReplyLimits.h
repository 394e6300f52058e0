#pragma once

#include <QString>
#include <QtGlobal>

namespace tavik {

// What a reply is expected to be. The caller names it; the transport then
// refuses a body larger than the kind can reasonably be, while it arrives,
// so that a broken or hostile server cannot make the program hold (and then
// parse, at many times the size) more than a few hundred MB.
enum class ReplyKind {
    // Anything not named below.
    Other,
    // Tokens, write answers ("OK"), user info, shortened links, sign-in
    // answers.
    Small,
    // Tag, unread-count, preference and friend lists.
    List,
    // The subscription list, which a large account makes the longest list.
    SubscriptionList,
    // Item-id lists, search results and likers.
    IdList,
    // Item contents and Atom stream pages.
    ItemContents,
    Image,
    Icon,
    // Web pages read for what they name (a site's icon, say).
    Page,
    // Bodies that go to a file and are never parsed.
    Download,
};

class ReplyLimits
{
public:
    ReplyLimits() = delete;

    // The largest body (after decoding) a reply of this kind may have.
    static qint64 maximumBytes(ReplyKind kind);
    // "list replies", "icons", ...: for the error a refused reply gives.
    static QString description(ReplyKind kind);
};

} // namespace tavik
