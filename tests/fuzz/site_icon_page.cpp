// A site's page as the icon finder reads it: the first line is the reply's
// Content-Type, the rest its body. The page decodes in the charset named
// (or not at all) without a crash, and any shortcut-icon address found is
// a piece of the decoded text.

#include "sync/SiteIconFinder.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace tavik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const qsizetype lineEnd = input.indexOf('\n');
    const QByteArray contentType = lineEnd < 0 ? QByteArray() : input.left(lineEnd);
    const QByteArray body = lineEnd < 0 ? input : input.mid(lineEnd + 1);
    fuzz::noThrow("the page decodes and its link is found", [&] {
        const QString text = SiteIconFinder::decodePage(body, contentType);
        const QString link = SiteIconFinder::shortcutIconLink(text);
        if (!link.isEmpty() && !text.contains(link))
            fuzz::fail("the icon address is a piece of the page", text);
        // The raw bytes as text, as a page in a charset the finder misreads
        // would reach the link finder.
        const QString raw = QString::fromLatin1(body);
        const QString rawLink = SiteIconFinder::shortcutIconLink(raw);
        if (!rawLink.isEmpty() && !raw.contains(rawLink))
            fuzz::fail("the icon address is a piece of the page", raw);
    });
    return 0;
}
