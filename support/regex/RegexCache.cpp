/*
 * Keeps compiled ICU patterns in a fixed array of slots behind one mutex. lookup first tries the
 * slot used last, then the slot picked by the pattern's hash. On a miss it compiles into that
 * slot, evicting whatever it held. Callers get the capture count and, when asked, a clone to match
 * on outside the lock. A hit needs the same text and the same options.
 */
#include "support/regex/RegexCache.h"

#include "support/regex/RegexFailure.h"

namespace tavik {

RegexCache &RegexCache::shared()
{
    // Never destroyed: threads still matching while the process exits must
    // not find the compiled patterns closed under them.
    static auto *cache = new RegexCache;
    return *cache;
}

RegexCache::~RegexCache() = default;

int RegexCache::slotIndex(const QString &pattern)
{
    // FNV-1a: XOR each UTF-16 unit in, then multiply. quint32 arithmetic wraps modulo 2^32, and
    // the remainder by SlotCount lands in 0 to 22.
    quint32 hash = 2166136261u;
    for (const QChar unit : pattern) {
        hash ^= unit.unicode();
        hash *= 16777619u;
    }
    return int(hash % SlotCount);
}

bool RegexCache::holds(const Slot &slot, const QString &pattern, RegexOptions options)
{
    return slot.compiled && slot.options == options && slot.pattern == pattern;
}

RegexCache::Lookup RegexCache::lookup(const QString &pattern, RegexOptions options,
                                      bool wantMatcher)
{
    Lookup result;
    result.parseError = RegexFailure::noPosition();

    std::lock_guard guard(m_lock);
    int index = m_lastUsed;
    if (index < 0 || !holds(m_slots[index], pattern, options)) {
        index = slotIndex(pattern);
        Slot &slot = m_slots[index];
        if (!holds(slot, pattern, options)) {
            // Resetting the slot closes its old compiled pattern through RegexCloser; clones
            // handed out earlier keep working.
            slot = Slot {};
            // The copy is deep so that a pattern made over borrowed memory can't change
            // under the cache.
            slot.pattern = QString(pattern.constData(), pattern.size());
            slot.options = options;
            slot.compiled.reset(uregex_open(
                reinterpret_cast<const UChar *>(slot.pattern.constData()),
                int32_t(slot.pattern.size()), options, &result.parseError, &result.status));
            if (U_SUCCESS(result.status))
                slot.captureCount = uregex_groupCount(slot.compiled.get(), &result.status);
            // When compiling or counting groups fails, the slot is left empty, captureCount stays
            // -1 and no matcher is made; the caller reads status and parseError.
            if (U_FAILURE(result.status)) {
                slot = Slot {};
                return result;
            }
        }
    }
    m_lastUsed = index;
    const Slot &slot = m_slots[index];
    result.captureCount = slot.captureCount;
    if (wantMatcher)
        result.matcher.reset(uregex_clone(slot.compiled.get(), &result.status));
    return result;
}

void RegexCache::clear()
{
    std::lock_guard guard(m_lock);
    for (Slot &slot : m_slots)
        slot = Slot {};
    // -1 makes the next lookup skip the last-used shortcut.
    m_lastUsed = -1;
}

} // namespace tavik
