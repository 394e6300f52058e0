// The item-contents (JSON) parser on any bytes: nothing leaves it, and every
// article it gives has its labels and enclosures.

#include "data/parsers/ItemDetailsParser.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace tavik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QList<ArticlePtr> articles;
    fuzz::noThrow("the parser throws nothing",
                  [&] { articles = ItemDetailsParser::parse(fuzz::bytes(data, size)); });
    for (const ArticlePtr &article : articles) {
        if (!article || !article->labels() || !article->enclosures())
            fuzz::fail("every article has its labels and enclosures");
    }
    return 0;
}
