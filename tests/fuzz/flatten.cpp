// Tag flattening against the literal rule (each tag replaced everywhere, one
// after the other); the two must agree on every text. Entity decoding runs
// on the same text and must leave no line feed or tab.

#include "data/records/TextCleanup.h"
#include "tests/data/LiteralFlattening.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace tavik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The literal rule is quadratic; long texts add nothing but time.
    if (size > 4096)
        return 0;
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    const QString flat = TextCleanup::flattenHTML(text);
    const QString literal = test::literalFlattenHTML(text);
    if (flat != literal)
        fuzz::fail("flattening gives the literal rule's result",
                   QStringLiteral("text: %1\none pass: %2\nliteral: %3").arg(text, flat, literal));
    const QString decoded = TextCleanup::decodeCharacterEntitiesIn(text);
    if (decoded.contains(QLatin1Char('\n')) || decoded.contains(QLatin1Char('\t')))
        fuzz::fail("decoding leaves no line feed or tab", text);
    return 0;
}
