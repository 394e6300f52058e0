#pragma once

#include <atomic>

namespace tavik {

// The window's files share one log level, so that the verbose level chosen
// at launch (Alt held) reaches every one of them, not only the controller's.
class WindowLogLevel
{
public:
    WindowLogLevel() = delete;

    // Starts at LOG_LEVEL_INFO (7). Each of the window's logging files declares
    //   namespace { std::atomic<int> &ddLogLevel = tavik::WindowLogLevel::level(); }
    static std::atomic<int> &level();
};

} // namespace tavik
