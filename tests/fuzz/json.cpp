// The JSON reader on any bytes; what it reads is written and read back equal,
// and writing that gives the same text again.

#include "support/JSON/SBJson.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace tavik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    QVariant value;
    fuzz::noThrow("the reader throws nothing",
                  [&] { value = SBJsonParser().objectWithString(input); });
    if (!value.isValid())
        return 0;

    SBJsonWriter writer;
    const QString text = writer.stringWithObject(value);
    if (text.isNull())
        fuzz::fail("whatever was read can be written");
    const QVariant reread = SBJsonParser().objectWithString(text);
    if (reread != value)
        fuzz::fail("what was written reads back equal", text);
    if (writer.stringWithObject(reread) != text)
        fuzz::fail("writing is stable", text);
    return 0;
}
