// The reading of a reply's encoding (its Content-Type's charset, its XML
// declaration, the UTF-16 or UTF-32 its first bytes show) on any bytes:
// nothing leaves it, and a reply it turns into UTF-8 is UTF-8.

#include "data/parsers/ReplyEncoding.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace tavik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    fuzz::noThrow("the encoding readers throw nothing", [&] {
        // The first line stands for a Content-Type, the rest for the body.
        const qsizetype lineEnd = input.indexOf('\n');
        const QByteArray contentType = lineEnd < 0 ? QByteArray() : input.left(lineEnd);
        const QByteArray body = lineEnd < 0 ? input : input.mid(lineEnd + 1);
        const QByteArray read = ReplyEncoding::bodyAsUtf8(body, contentType);
        if (read != body && !read.isValidUtf8())
            fuzz::fail("a body read in its charset is UTF-8");
        const QByteArray declared
            = ReplyEncoding::fromNamedEncoding(body, ReplyEncoding::declaredEncoding(body));
        if (!declared.isNull() && !declared.isValidUtf8())
            fuzz::fail("a body read in its declared encoding is UTF-8");
        // The form the first bytes show wins over any charset.
        const QByteArray unicode = ReplyEncoding::fromUtf16Or32(body);
        if (!unicode.isNull() && !unicode.isValidUtf8())
            fuzz::fail("a body read in UTF-16 or UTF-32 is UTF-8");
        if (!unicode.isEmpty() && read != unicode)
            fuzz::fail("a body in UTF-16 or UTF-32 is read so whatever its charset");
    });
    return 0;
}
