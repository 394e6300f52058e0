/*
 * Every caller shares one function-local static level, created on the first call.
 */
#include "app/window/WindowLogLevel.h"

#include "support/logging/DDLog.h"

namespace tavik {

std::atomic<int> &WindowLogLevel::level()
{
    static std::atomic<int> value { LOG_LEVEL_INFO };
    return value;
}

} // namespace tavik
