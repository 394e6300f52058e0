#pragma once

#include <QString>

namespace tavik {

// The three forms of an item id and the `articleIDs` pass codes, as pure
// functions: the service's decimal `genericID`, the 16 lower-case hex digits
// of the `atomicID`, and the full `postID` (the item-id prefix and the
// atomic id).
class ItemIds
{
public:
    ItemIds() = delete;

    // Null gives ""; 16 characters or more stay as they are (never cut);
    // shorter ones get "0" in front until they are 16 long.
    static QString stringWithFixedLength16(const QString &text);
    // Decimal (or "0x" hex, or octal with a leading 0) read as an unsigned
    // 64-bit number, a negative value wrapping; then 16 hex digits.
    static QString atomicIDFromGenericID(const QString &genericID);
    // The way back: the hex digits as an unsigned 64-bit number, printed as
    // a signed decimal.
    static QString genericIDFromAtomicID(const QString &atomicID);
    static QString postIDFromGenericID(const QString &genericID);
    // The atomic id of a full item id (the prefix taken off, any case).
    static QString atomicIDFromPostID(const QString &postID);

    // The `fetched` value an id listed with pass code `passCode` gets.
    static int fetchedStateForPassCode(int passCode);
    // Codes 4 to 7 never touch an id already known; the others re-queue it.
    static bool passCodeKeepsKnownIds(int passCode);
    // The `fetched` value the article load of pass code `passCode` picks up.
    static int loadStateForPassCode(int passCode);

    // Pass codes as the callers name them.
    static constexpr int IncrementalPass = 0;
    static constexpr int StartupPass = 1;
    static constexpr int RecommendationPass = 3;
    static constexpr int LoadMorePass = 4;
    static constexpr int CreatedPass = 5;
    static constexpr int CreatedIncrementalPass = 6;
    static constexpr int FeedBatchPass = 7;
};

} // namespace tavik
