#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

namespace tavik {

// XML property lists (the Apple plist 1.0 form), used for small stores that
// other tools may read too ("favicons.db", "updatetimes.db").
//
// Types: dict ↔ QVariantMap (QVariantHash is written too), array ↔
// QVariantList (QStringList is written too), string ↔ QString, integer ↔
// qint64, real ↔ double, date ↔ QDateTime in UTC, data ↔ QByteArray (Base64),
// true/false ↔ bool. Dates are written to the whole second.
class PropertyList
{
public:
    // Deeper trees are refused when writing and when reading.
    static constexpr int MaximumDepth = 128;

    // The document, or an empty array when the value has no property-list
    // form (null, an unsupported type, a string with characters XML cannot
    // carry, a date outside the years 0 to 9999, nesting past the limit).
    static QByteArray write(const QVariant &value);

    // The value, or nothing for anything that is not a well-formed property
    // list. No DTD or external entity is ever loaded; a document that declares
    // entities is refused rather than expanded.
    static std::optional<QVariant> read(const QByteArray &document);

    // Replaces the file atomically (the old content survives a failed write);
    // the folder must exist. False when nothing was written.
    static bool writeToFile(const QVariant &value, const QString &path);
    // Nothing for a missing, unreadable or malformed file.
    static std::optional<QVariant> readFromFile(const QString &path);
};

} // namespace tavik
