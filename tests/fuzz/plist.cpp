// The property-list reader on any bytes; what it reads is written and read
// back equal.

#include "platform/PropertyList.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace tavik;

// Runs the reader under a throw check, then writes whatever it accepted and reads that back,
// reporting the input or written document as context on failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    // Stays empty unless the reader returns a value, so the round trip below runs only on bytes
    // the reader accepted.
    std::optional<QVariant> value;
    fuzz::noThrow("the reader throws nothing", [&] { value = PropertyList::read(input); });
    if (!value)
        return 0;
    const QByteArray document = PropertyList::write(*value);
    if (document.isEmpty())
        fuzz::fail("whatever was read can be written", QString::fromUtf8(input));
    const std::optional<QVariant> reread = PropertyList::read(document);
    // A reread that is missing and one that differs are reported alike, with the written document
    // attached.
    if (!reread || *reread != *value)
        fuzz::fail("what was written reads back equal", QString::fromUtf8(document));
    return 0;
}
