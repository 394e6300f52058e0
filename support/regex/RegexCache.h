#pragma once

#include "support/regex/RegexTypes.h"

#include <QString>
#include <array>
#include <memory>
#include <mutex>
#include <unicode/uregex.h>

namespace tavik {

struct RegexCloser
{
    void operator()(URegularExpression *regex) const { uregex_close(regex); }
};

// A private ICU matcher: the compiled pattern is shared with the cache (ICU counts its
// users), the match state belongs to the holder alone.
using RegexMatcherHandle = std::unique_ptr<URegularExpression, RegexCloser>;

// The process-wide cache of compiled patterns: 23 slots chosen by the pattern's hash,
// the last-used slot tried first. An ICU regular expression carries its match state, so
// the cache never matches itself: under its lock it only finds or compiles the pattern
// and clones it, and every search runs on its own clone without the lock.
class RegexCache
{
public:
    static constexpr int SlotCount = 23;

    struct Lookup
    {
        RegexMatcherHandle matcher; // only when asked for and the pattern compiled
        int captureCount = -1;
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError {};
    };

    // The process-wide cache; never destroyed.
    static RegexCache &shared();

    RegexCache() = default;
    RegexCache(const RegexCache &) = delete;
    RegexCache &operator=(const RegexCache &) = delete;
    ~RegexCache();

    // Finds or compiles `pattern`. The pattern must be non-null and shorter than INT_MAX
    // units; callers check that before, because nothing may throw under the lock.
    Lookup lookup(const QString &pattern, RegexOptions options, bool wantMatcher);

    // Closes every compiled pattern; clones already handed out stay valid.
    void clear();

    // The slot of a pattern: FNV-1a over its UTF-16 units, modulo 23.
    static int slotIndex(const QString &pattern);

private:
    struct Slot
    {
        QString pattern; // a private deep copy
        RegexOptions options = 0;
        RegexMatcherHandle compiled;
        int captureCount = 0;
    };

    static bool holds(const Slot &slot, const QString &pattern, RegexOptions options);

    std::mutex m_lock;
    std::array<Slot, SlotCount> m_slots;
    int m_lastUsed = -1;
};

} // namespace tavik
