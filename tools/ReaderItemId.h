#pragma once

#include <QString>
#include <optional>

namespace tavik {

// The three spellings of one item id on the wire: the signed decimal of the
// id lists, the 16 lower-case hex digits of the same 64 bits, and the Atom
// form (the fixed prefix followed by the hex digits).
namespace ReaderItemId {

inline const QString Prefix = QStringLiteral("tag:google.com,2005:reader/item/");

QString hex(qint64 id);
QString atomId(qint64 id);
QString decimal(qint64 id);
// Any of the three spellings; nothing for anything else. A bare string of
// digits is read as decimal first, so only the Atom form is unambiguous.
std::optional<qint64> parse(const QString &text);

} // namespace ReaderItemId
} // namespace tavik
