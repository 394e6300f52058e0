#pragma once

#include <atomic>

namespace tavik {

// The reader service client keeps one log level for all of its source files,
// so that the application can switch its request logging to verbose at launch
// without touching the rest of the program.
class ReaderLogLevel
{
public:
    ReaderLogLevel() = delete;

    // Starts at LOG_LEVEL_INFO (7). Each of the client's files declares
    //   namespace { std::atomic<int> &ddLogLevel = tavik::ReaderLogLevel::level(); }
    static std::atomic<int> &level();
};

} // namespace tavik
