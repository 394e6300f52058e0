#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace tavik {

// The layout shared by KeyedArchiver and KeyedUnarchiver.
//
// An archive is the four bytes "TVKA", one version byte, then exactly one
// CBOR data item: the root. Values map onto CBOR directly (text, byte string,
// integer, float, bool, null, array, map with text keys, tag 0 for dates).
// A record is tag 27 ("serialised object") around the array
// [className, {field name: value, ...}].
//
// There are no back-references: a record reached twice is written twice and
// decoded as two separate objects. That keeps the decoder free of reference
// tables and of cycles; the records archived here are trees anyway.
struct KeyedArchiverFormat
{
    static QByteArray magic() { return QByteArrayLiteral("TVKA"); }
    static constexpr char Version = 1;
    static constexpr qsizetype HeaderSize = 5;
    static constexpr quint64 ObjectTag = 27;
    // Records, lists and maps counted together; deeper graphs are refused on
    // both sides, so a cycle of records fails instead of recursing forever.
    static constexpr int MaximumDepth = 128;
};

} // namespace tavik
