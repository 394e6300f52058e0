/*
 * Each search routine builds one RegexSearch for the call, drives it with findNext, reads group
 * text or ranges, then calls finish, whose false result swaps the collected answer for an empty
 * one. separated alone returns early, before finish, when the search is not ready. The two
 * replacement routines share replaced, which zeroes the count on failure or limit stop so neither
 * changes the subject. captureCount looks the pattern up in the shared RegexCache without any
 * subject and reports refusals through RegexFailure; quietCaptureCount wraps it so it never
 * throws.
 */
#include "support/regex/RegexRoutine.h"

#include "support/regex/RegexCache.h"
#include "support/regex/RegexFailure.h"
#include "support/regex/RegexSearch.h"

#include <climits>

namespace tavik {

namespace {

// Groups 0 through captureCount() inclusive, so a pattern with two groups yields three strings;
// the reserve matches that.
QStringList captureComponents(const RegexSearch &search)
{
    QStringList components;
    components.reserve(search.captureCount() + 1);
    for (int group = 0; group <= search.captureCount(); ++group)
        components.append(search.groupText(group));
    return components;
}

struct Replacement
{
    bool stands = false; // false when the failure went to the error out-parameter
    quint64 count = 0; // `text` holds the new subject only when this is not 0
    QString text;
};

Replacement replaced(const char *selector, const QString &subject, const QString &pattern,
                     const QString &replacement, RegexOptions options, RegexRange range,
                     Error *error)
{
    RegexSearch search(selector, subject, pattern, options, range, 0, error, &replacement);
    Replacement result;
    // replaceAll writes the new subject into result.text and answers how many matches it replaced.
    result.count = search.replaceAll(replacement, result.text);
    result.stands = search.finish();
    // A limit stop zeroes the count too, so neither caller takes result.text even when finish
    // holds.
    if (!result.stands || search.stoppedByLimit())
        result.count = 0;
    return result;
}

} // namespace

QStringList RegexRoutine::components(const char *selector, const QString &subject,
                                     const QString &pattern, RegexOptions options, RegexRange range,
                                     int capture, Error *error)
{
    RegexSearch search(selector, subject, pattern, options, range, capture, error);
    QStringList components;
    // Each match adds the text of the requested group, one entry per match.
    while (search.findNext())
        components.append(search.groupText(capture));
    // Everything collected is dropped when finish returns false.
    return search.finish() ? components : QStringList();
}

QStringList RegexRoutine::firstCaptureComponents(const char *selector, const QString &subject,
                                                 const QString &pattern, RegexOptions options,
                                                 RegexRange range, Error *error)
{
    RegexSearch search(selector, subject, pattern, options, range, 0, error);
    QStringList components;
    if (search.findNext())
        components = captureComponents(search);
    return search.finish() ? components : QStringList();
}

QList<QStringList> RegexRoutine::allCaptureComponents(const char *selector, const QString &subject,
                                                      const QString &pattern, RegexOptions options,
                                                      RegexRange range, Error *error)
{
    RegexSearch search(selector, subject, pattern, options, range, 0, error);
    QList<QStringList> matches;
    while (search.findNext())
        matches.append(captureComponents(search));
    return search.finish() ? matches : QList<QStringList>();
}

quint64 RegexRoutine::replaceInPlace(const char *selector, QString &subject, const QString &pattern,
                                     const QString &replacement, RegexOptions options,
                                     RegexRange range, Error *error)
{
    Replacement result = replaced(selector, subject, pattern, replacement, options, range, error);
    // Only a positive count replaces the subject; moving the text avoids copying it.
    if (result.count > 0)
        subject = std::move(result.text);
    return result.count;
}

QString RegexRoutine::replacedCopy(const char *selector, const QString &subject,
                                   const QString &pattern, const QString &replacement,
                                   RegexOptions options, RegexRange range, Error *error)
{
    Replacement result = replaced(selector, subject, pattern, replacement, options, range, error);
    // A failure sent to `error` answers a null string, never the unchanged subject.
    if (!result.stands)
        return QString();
    return result.count > 0 ? std::move(result.text) : subject;
}

bool RegexRoutine::isMatched(const char *selector, const QString &subject, const QString &pattern,
                             RegexOptions options, RegexRange range, Error *error)
{
    RegexSearch search(selector, subject, pattern, options, range, 0, error);
    const bool found = search.findNext();
    // finish is called before `found` is tested; written the other way round, a search with no
    // match would skip finish altogether.
    return search.finish() && found;
}

RegexRange RegexRoutine::firstRange(const char *selector, const QString &subject,
                                    const QString &pattern, RegexOptions options, RegexRange range,
                                    int capture, Error *error)
{
    RegexSearch search(selector, subject, pattern, options, range, capture, error);
    const RegexRange found
        = search.findNext() ? search.groupRange(capture) : RegexRange::notFound();
    return search.finish() ? found : RegexRange::notFound();
}

QString RegexRoutine::firstText(const char *selector, const QString &subject,
                                const QString &pattern, RegexOptions options, RegexRange range,
                                int capture, Error *error)
{
    RegexSearch search(selector, subject, pattern, options, range, capture, error);
    // No match gives a null string, which finish cannot turn into anything else.
    const QString found = search.findNext() ? search.groupText(capture) : QString();
    return search.finish() ? found : QString();
}

QStringList RegexRoutine::separated(const char *selector, const QString &subject,
                                    const QString &pattern, RegexOptions options, RegexRange range,
                                    Error *error)
{
    RegexSearch search(selector, subject, pattern, options, range, 0, error);
    // region() is read only from a ready search; otherwise the empty list is answered at once.
    if (!search.isReady())
        return {};
    QStringList pieces;
    const RegexRange region = search.region();
    // Pieces are measured from the region's start, so with range {2, 5} nothing before index 2 is
    // included.
    qsizetype from = region.location;
    while (search.findNext()) {
        const RegexRange match = search.groupRange(0);
        pieces.append(subject.mid(from, match.location - from));
        // The next piece starts just past the match; an empty match leaves `from` at its location.
        from = match.location + match.length;
    }
    // A false finish drops every piece, the tail included.
    if (!search.finish())
        return {};
    // A search stopped by its limit ends here too: the rest is the last piece.
    pieces.append(subject.mid(from, region.location + region.length - from));
    return pieces;
}

qint64 RegexRoutine::captureCount(const char *selector, char receiverKind, const QString &regex,
                                  RegexOptions options, Error *error)
{
    // The pattern is checked before the length limit and the cache lookup; receiverKind shapes the
    // reasons.
    RegexSearch::requirePattern(selector, regex, receiverKind);
    // ICU takes pattern lengths as 32-bit ints, so a size of INT_MAX or more is refused as a range
    // error.
    if (regex.size() >= INT_MAX)
        throw RegexRangeException(RegexSearch::argumentReason(
            selector, QStringLiteral("Regex string length exceeds INT_MAX"), receiverKind));
    RegexCache::Lookup found = RegexCache::shared().lookup(regex, options, false);
    if (U_FAILURE(found.status)) {
        // report throws when `error` is null; otherwise it fills *error and -1 is answered.
        RegexFailure(regex, options, found.status, found.parseError).report(error);
        return -1;
    }
    return found.captureCount;
}

qint64 RegexRoutine::quietCaptureCount(const QString &regex, RegexOptions options, Error *error)
{
    // Null and oversized patterns answer -1 here, ahead of captureCount's own checks, whose length
    // check throws.
    if (regex.isNull() || regex.size() >= INT_MAX)
        return -1;
    // A local Error is always passed, so report fills it instead of throwing; it reaches the
    // caller only when the count is -1.
    Error refusal;
    const qint64 count
        = captureCount("captureCountWithOptions:error:", '-', regex, options, &refusal);
    if (error && count < 0)
        *error = refusal;
    return count;
}

} // namespace tavik
