// The desktop entry reader on any bytes: it throws nothing, and an entry it
// reads has a name and only non-empty types.

#include "app/core/DesktopEntry.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace tavik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    std::optional<DesktopEntry> entry;
    fuzz::noThrow("the reader throws nothing", [&] { entry = DesktopEntry::parse(input); });
    if (!entry)
        return 0;
    if (entry->name.isEmpty())
        fuzz::fail("an entry read has a name", QString::fromUtf8(input));
    for (const QString &type : entry->mimeTypes) {
        if (type.isEmpty())
            fuzz::fail("every type read is non-empty", QString::fromUtf8(input));
    }
    return 0;
}
