// The Twitter engine's reply reader on any bytes, with each of its four
// variants: it throws nothing, and hands over dictionaries only.

#include "sharing/twitter/KPTwitterXMLParser.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QVariantMap>

using namespace tavik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::initialise();
    const QByteArray input = fuzz::bytes(data, size);
    for (const KPTwitterXMLParser::Variant *variant :
         { &KPTwitterXMLParser::statuses(), &KPTwitterXMLParser::users(),
           &KPTwitterXMLParser::messages(), &KPTwitterXMLParser::misc() }) {
        KPTwitterXMLParser::Result result;
        fuzz::noThrow("the reader throws nothing",
                      [&] { result = KPTwitterXMLParser::parse(input, *variant, 5); });
        if (!result.error.isNull())
            continue;
        for (const QVariant &object : result.parsedObjects) {
            if (object.typeId() != QMetaType::QVariantMap)
                fuzz::fail("every object is a dictionary");
        }
    }
    return 0;
}
