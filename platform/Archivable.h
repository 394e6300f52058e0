#pragma once

#include <QMetaType>
#include <QString>
#include <memory>

namespace tavik {

class KeyedArchiver;
class KeyedUnarchiver;

// A record that archives itself by field name. Decoding never names a C++
// type: the archive carries className(), and only classes registered in an
// ArchivableRegistry (and allowed by the caller) are ever built from it.
class Archivable
{
public:
    virtual ~Archivable() = default;

    // The name written into archives; the registry maps it back to a factory.
    virtual QString className() const = 0;

    virtual void encodeWithCoder(KeyedArchiver &coder) const = 0;

    // Fills a freshly made instance from the coder's fields. Returning false
    // refuses the archive; so does any wrong-kind value the coder met
    // (KeyedUnarchiver::hasFailed()), so a record need not check each field.
    virtual bool initWithCoder(KeyedUnarchiver &coder) = 0;
};

// Records are shared, as the rest of the program shares them.
using ArchivablePtr = std::shared_ptr<Archivable>;

} // namespace tavik

// A record may sit anywhere in a QVariant tree handed to the archiver.
Q_DECLARE_METATYPE(tavik::ArchivablePtr)
