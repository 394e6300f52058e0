#pragma once

#include "platform/Error.h"
#include "support/regex/RegexCache.h"
#include "support/regex/RegexTypes.h"

#include <QString>

namespace tavik {

// One operation's search: checks the arguments, takes a private matcher from the cache,
// binds the subject and the range to it, and walks the matches. Argument faults throw
// from the constructor; an ICU failure goes to the error out-parameter when there is one
// (isReady() is then false) and is thrown otherwise. Nothing here holds the cache's lock.
class RegexSearch
{
public:
    // ICU's match-time units (10,000 engine steps each) that a single find may spend.
    // Catastrophic backtracking stops after about 0.1 s on a current desktop core, while
    // the heaviest of the system's patterns, the bare-link rewriting, can still scan some
    // ten million UTF-16 units of feed HTML without a match (about 92 units per million).
    // The count is in steps, not time, so the same texts pass on every machine.
    static constexpr int32_t MatchTimeLimit = 1000;

    RegexSearch(const char *selector, const QString &subject, const QString &pattern,
                RegexOptions options, RegexRange range, int capture, Error *error,
                const QString *replacement = nullptr);

    bool isReady() const { return bool(m_matcher); }
    int captureCount() const { return m_captureCount; }
    RegexRange region() const { return m_region; }

    // The next match, starting where the previous one ended; an empty match moves on by
    // one position, so a pattern that matches nothing still ends.
    bool findNext();

    // The range and text of a group of the current match; a group that took no part
    // gives the not-found range and the empty string.
    RegexRange groupRange(int group) const;
    QString groupText(int group) const;

    // The subject with every match in the region replaced by the ICU expansion of
    // `replacement`, in `result`; answers the number of replacements. Answers 0, leaving
    // `result` unspecified, when the search stopped early.
    quint64 replaceAll(const QString &replacement, QString &result);

    // Ends the search: answers true when what was found stands. An ICU failure goes to
    // the error out-parameter (answer false) or is thrown. A search stopped by the time
    // or stack limit is logged and answers true, so that callers keep the matches found
    // so far: feed text must never turn a parse into an exception.
    bool finish();
    bool stoppedByLimit() const;

    // "*** -[NSString selector]: message", the form of every bad-argument reason.
    static QString argumentReason(const char *selector, const QString &message,
                                  char receiverKind = '-');
    static void requirePattern(const char *selector, const QString &pattern,
                               char receiverKind = '-');

private:
    void checkLengths(const QString *replacement) const;
    void bind(RegexRange range, int capture);
    void rewind();

    const char *m_selector;
    const QString &m_subject;
    const QString &m_pattern;
    RegexOptions m_options;
    Error *m_error;
    RegexMatcherHandle m_matcher;
    int m_captureCount = 0;
    RegexRange m_region;
    UErrorCode m_status = U_ZERO_ERROR;
};

} // namespace tavik
