#pragma once

#include "reading/UrlDownload.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace tavik::test {

// While it lives, replacing downloads move their files into place with a
// slow rename: the file moves halfway through, `delayMs` after the call and
// `delayMs` before its return, so that another download of the same name can
// begin or end while one is inside its move. Counts the files moved.
class SlowedRename
{
public:
    explicit SlowedRename(int delayMs)
    {
        s_delayMs.store(delayMs);
        s_moved.store(0);
        UrlDownload::setRenameFunction(&rename);
    }
    ~SlowedRename() { UrlDownload::setRenameFunction(nullptr); }
    SlowedRename(const SlowedRename &) = delete;
    SlowedRename &operator=(const SlowedRename &) = delete;

    // Renames carried out so far, whether the file was there or not.
    int moved() const { return s_moved.load(); }

private:
    static int rename(const char *from, const char *to)
    {
        const auto delay = std::chrono::milliseconds(s_delayMs.load());
        std::this_thread::sleep_for(delay);
        const int result = std::rename(from, to);
        s_moved.fetch_add(1);
        std::this_thread::sleep_for(delay);
        return result;
    }

    static inline std::atomic<int> s_moved { 0 };
    static inline std::atomic<int> s_delayMs { 0 };
};

} // namespace tavik::test
