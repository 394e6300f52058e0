#include "support/logging/DDLog.h"

namespace tavik {

// Placeholder until the logging queue lands.
void DDLog::log(bool, int, int, int, const char *, const char *, int, const QString &) {}

} // namespace tavik
