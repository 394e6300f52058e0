#pragma once

#include <QString>

namespace tavik {

// A new random UUID in its 36-character form, upper-case hexadecimal in
// groups of 8-4-4-4-12.
QString stringWithNewUUID();

} // namespace tavik
