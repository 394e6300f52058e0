#pragma once

#include <QByteArray>
#include <QMetaType>

namespace tavik {

// A statement parameter that is text already in UTF-8, bound as such: a
// QString is bound as UTF-16 and SQLite converts it back for the UTF-8 file,
// which for article bodies read as UTF-8 is two conversions for nothing.
// Always text, never NULL; bytes that are not UTF-8 are the caller's fault.
struct Utf8Text
{
    QByteArray bytes;
};

} // namespace tavik

Q_DECLARE_METATYPE(tavik::Utf8Text)
