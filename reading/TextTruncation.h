#pragma once

#include <QString>

namespace tavik {

// Shortens `text` in place to `maximum` characters plus one ellipsis (U+2026)
// when it is longer: at the start for mode 0, at the end for mode 2, in the
// middle (after maximum / 2 characters) for any other mode. Answers `text`.
QString &truncateString(QString &text, quint32 maximum, qint32 mode);

} // namespace tavik
