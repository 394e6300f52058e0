/*
 * Owns one function-local static atomic level shared by every caller.
 */
#include "data/reader/ReaderLogLevel.h"

#include "support/logging/DDLog.h"

namespace tavik {

std::atomic<int> &ReaderLogLevel::level()
{
    static std::atomic<int> value { LOG_LEVEL_INFO };
    return value;
}

} // namespace tavik
