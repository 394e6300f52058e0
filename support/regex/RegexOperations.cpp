/*
 * Public regex operations, each overload a one-line forward to the RegexRoutine routine for its
 * kind of answer. Shorter overloads fill in defaults: options 0, the whole-string range, capture 0
 * and no error out-parameter, so a refused pattern throws instead of filling an error. Each passes
 * a selector string naming its own overload, which RegexRoutine uses to name the call in argument
 * exceptions. Cache clearing goes to the shared RegexCache, and flushing is a no-op.
 */
#include "support/regex/RegexOperations.h"

#include "support/regex/RegexCache.h"
#include "support/regex/RegexRoutine.h"

namespace tavik {

namespace {
// Constant for the file; every overload without a range passes it so the search covers all of the
// subject.
constexpr RegexRange Whole = RegexRange::wholeString();
} // namespace

// Options 0 and capture 0, so each entry is a whole match: subject "a1b22" with pattern "\\d+"
// gives "1" and "22".
QStringList componentsMatchedByRegex(const QString &subject, const QString &pattern)
{
    return RegexRoutine::components("componentsMatchedByRegex:", subject, pattern, 0, Whole, 0,
                                    nullptr);
}

// The same search reading group `capture`; the selector differs so argument exceptions name this
// overload.
QStringList componentsMatchedByRegex(const QString &subject, const QString &pattern, int capture)
{
    return RegexRoutine::components("componentsMatchedByRegex:capture:", subject, pattern, 0, Whole,
                                    capture, nullptr);
}

// Only the given range is searched, still reading whole matches.
QStringList componentsMatchedByRegex(const QString &subject, const QString &pattern,
                                     RegexRange range)
{
    return RegexRoutine::components("componentsMatchedByRegex:range:", subject, pattern, 0, range,
                                    0, nullptr);
}

// With a non-null error, a refused pattern fills *error and the list comes back empty instead of
// throwing.
QStringList componentsMatchedByRegex(const QString &subject, const QString &pattern,
                                     RegexOptions options, RegexRange range, int capture,
                                     Error *error)
{
    return RegexRoutine::components("componentsMatchedByRegex:options:range:capture:error:",
                                    subject, pattern, options, range, capture, error);
}

// Only the first match is read; pattern "(a)(x)?" on "ab" gives "a", "a", "" because group 2 took
// no part.
QStringList captureComponentsMatchedByRegex(const QString &subject, const QString &pattern)
{
    return RegexRoutine::firstCaptureComponents("captureComponentsMatchedByRegex:", subject,
                                                pattern, 0, Whole, nullptr);
}

// Same first-match components, searched only inside `range`.
QStringList captureComponentsMatchedByRegex(const QString &subject, const QString &pattern,
                                            RegexRange range)
{
    return RegexRoutine::firstCaptureComponents("captureComponentsMatchedByRegex:range:", subject,
                                                pattern, 0, range, nullptr);
}

// With a non-null error, a refused pattern answers an empty list rather than throwing.
QStringList captureComponentsMatchedByRegex(const QString &subject, const QString &pattern,
                                            RegexOptions options, RegexRange range, Error *error)
{
    return RegexRoutine::firstCaptureComponents(
        "captureComponentsMatchedByRegex:options:range:error:", subject, pattern, options, range,
        error);
}

// One inner list per match, in the order the matches are found.
QList<QStringList> arrayOfCaptureComponentsMatchedByRegex(const QString &subject,
                                                          const QString &pattern)
{
    return RegexRoutine::allCaptureComponents("arrayOfCaptureComponentsMatchedByRegex:", subject,
                                              pattern, 0, Whole, nullptr);
}

QList<QStringList> arrayOfCaptureComponentsMatchedByRegex(const QString &subject,
                                                          const QString &pattern, RegexRange range)
{
    return RegexRoutine::allCaptureComponents(
        "arrayOfCaptureComponentsMatchedByRegex:range:", subject, pattern, 0, range, nullptr);
}

// An empty outer list stands both for no match and for a failure sent to `error`.
QList<QStringList> arrayOfCaptureComponentsMatchedByRegex(const QString &subject,
                                                          const QString &pattern,
                                                          RegexOptions options, RegexRange range,
                                                          Error *error)
{
    return RegexRoutine::allCaptureComponents(
        "arrayOfCaptureComponentsMatchedByRegex:options:range:error:", subject, pattern, options,
        range, error);
}

// The count is 0 when nothing matched, when the failure went to an error, or when a limit stopped
// the search; the subject is untouched in all three.
quint64 replaceOccurrencesOfRegex(QString &subject, const QString &pattern,
                                  const QString &replacement)
{
    return RegexRoutine::replaceInPlace("replaceOccurrencesOfRegex:withString:", subject, pattern,
                                        replacement, 0, Whole, nullptr);
}

// Only matches inside `range` are replaced; text outside it is carried over.
quint64 replaceOccurrencesOfRegex(QString &subject, const QString &pattern,
                                  const QString &replacement, RegexRange range)
{
    return RegexRoutine::replaceInPlace("replaceOccurrencesOfRegex:withString:range:", subject,
                                        pattern, replacement, 0, range, nullptr);
}

// With a non-null error, a refused pattern answers 0 and leaves the subject as it was.
quint64 replaceOccurrencesOfRegex(QString &subject, const QString &pattern,
                                  const QString &replacement, RegexOptions options,
                                  RegexRange range, Error *error)
{
    return RegexRoutine::replaceInPlace("replaceOccurrencesOfRegex:withString:options:range:error:",
                                        subject, pattern, replacement, options, range, error);
}

// Answers the subject itself when nothing matched or a limit stopped the search.
QString stringByReplacingOccurrencesOfRegex(const QString &subject, const QString &pattern,
                                            const QString &replacement)
{
    return RegexRoutine::replacedCopy("stringByReplacingOccurrencesOfRegex:withString:", subject,
                                      pattern, replacement, 0, Whole, nullptr);
}

QString stringByReplacingOccurrencesOfRegex(const QString &subject, const QString &pattern,
                                            const QString &replacement, RegexRange range)
{
    return RegexRoutine::replacedCopy("stringByReplacingOccurrencesOfRegex:withString:range:",
                                      subject, pattern, replacement, 0, range, nullptr);
}

// With a non-null error, a refused pattern answers a null string, which sets it apart from an
// unchanged copy.
QString stringByReplacingOccurrencesOfRegex(const QString &subject, const QString &pattern,
                                            const QString &replacement, RegexOptions options,
                                            RegexRange range, Error *error)
{
    return RegexRoutine::replacedCopy(
        "stringByReplacingOccurrencesOfRegex:withString:options:range:error:", subject, pattern,
        replacement, options, range, error);
}

// True only when a match is found and the search finishes without a failure.
bool isMatchedByRegex(const QString &subject, const QString &pattern)
{
    return RegexRoutine::isMatched("isMatchedByRegex:", subject, pattern, 0, Whole, nullptr);
}

bool isMatchedByRegex(const QString &subject, const QString &pattern, RegexRange range)
{
    return RegexRoutine::isMatched("isMatchedByRegex:inRange:", subject, pattern, 0, range,
                                   nullptr);
}

// A refused pattern with a non-null error answers false, the same as no match; only *error tells
// them apart.
bool isMatchedByRegex(const QString &subject, const QString &pattern, RegexOptions options,
                      RegexRange range, Error *error)
{
    return RegexRoutine::isMatched("isMatchedByRegex:options:inRange:error:", subject, pattern,
                                   options, range, error);
}

// Whole-match range of the first match, or RegexRange::notFound() when there is none.
RegexRange rangeOfRegex(const QString &subject, const QString &pattern)
{
    return RegexRoutine::firstRange("rangeOfRegex:", subject, pattern, 0, Whole, 0, nullptr);
}

RegexRange rangeOfRegex(const QString &subject, const QString &pattern, int capture)
{
    return RegexRoutine::firstRange("rangeOfRegex:capture:", subject, pattern, 0, Whole, capture,
                                    nullptr);
}

RegexRange rangeOfRegex(const QString &subject, const QString &pattern, RegexRange range)
{
    return RegexRoutine::firstRange("rangeOfRegex:inRange:", subject, pattern, 0, range, 0,
                                    nullptr);
}

// notFound() also stands for a failure sent to `error`.
RegexRange rangeOfRegex(const QString &subject, const QString &pattern, RegexOptions options,
                        RegexRange range, int capture, Error *error)
{
    return RegexRoutine::firstRange("rangeOfRegex:options:inRange:capture:error:", subject, pattern,
                                    options, range, capture, error);
}

// A null string when nothing matches, so isNull() tells "no match" apart from a match of empty
// text.
QString stringByMatching(const QString &subject, const QString &pattern)
{
    return RegexRoutine::firstText("stringByMatching:", subject, pattern, 0, Whole, 0, nullptr);
}

QString stringByMatching(const QString &subject, const QString &pattern, int capture)
{
    return RegexRoutine::firstText("stringByMatching:capture:", subject, pattern, 0, Whole, capture,
                                   nullptr);
}

QString stringByMatching(const QString &subject, const QString &pattern, RegexRange range)
{
    return RegexRoutine::firstText("stringByMatching:inRange:", subject, pattern, 0, range, 0,
                                   nullptr);
}

// With a non-null error, a refused pattern also answers a null string.
QString stringByMatching(const QString &subject, const QString &pattern, RegexOptions options,
                         RegexRange range, int capture, Error *error)
{
    return RegexRoutine::firstText("stringByMatching:options:inRange:capture:error:", subject,
                                   pattern, options, range, capture, error);
}

// Pieces are the gaps between matches plus the tail: "a,b,,c" split by "," gives "a", "b", "",
// "c", the two adjacent commas leaving an empty piece.
QStringList componentsSeparatedByRegex(const QString &subject, const QString &pattern)
{
    return RegexRoutine::separated("componentsSeparatedByRegex:", subject, pattern, 0, Whole,
                                   nullptr);
}

// Pieces start at the range's location, so text before the range never appears.
QStringList componentsSeparatedByRegex(const QString &subject, const QString &pattern,
                                       RegexRange range)
{
    return RegexRoutine::separated("componentsSeparatedByRegex:range:", subject, pattern, 0, range,
                                   nullptr);
}

QStringList componentsSeparatedByRegex(const QString &subject, const QString &pattern,
                                       RegexOptions options, RegexRange range, Error *error)
{
    return RegexRoutine::separated("componentsSeparatedByRegex:options:range:error:", subject,
                                   pattern, options, range, error);
}

// Options 0 and no error out-parameter; a null or refused pattern answers -1 without throwing.
qint64 captureCount(const QString &regex)
{
    return RegexRoutine::quietCaptureCount(regex, 0, nullptr);
}

// The refusal goes to *error only when `error` is non-null and the count is -1.
qint64 captureCount(const QString &regex, RegexOptions options, Error *error)
{
    return RegexRoutine::quietCaptureCount(regex, options, error);
}

// A pattern without groups counts 0 and so is still valid; only -1 means invalid.
bool isRegexValid(const QString &regex)
{
    return RegexRoutine::quietCaptureCount(regex, 0, nullptr) >= 0;
}

// On an invalid pattern *error receives the refusal, and nothing is thrown.
bool isRegexValid(const QString &regex, RegexOptions options, Error *error)
{
    return RegexRoutine::quietCaptureCount(regex, options, error) >= 0;
}

// '+' marks the pattern as an argument in exception reasons; unlike captureCount, a null or
// refused pattern throws here.
qint64 captureCountForRegex(const QString &regex)
{
    return RegexRoutine::captureCount("captureCountForRegex:", '+', regex, 0, nullptr);
}

// With a non-null error, a refused pattern answers -1 and fills *error instead of throwing.
qint64 captureCountForRegex(const QString &regex, RegexOptions options, Error *error)
{
    return RegexRoutine::captureCount("captureCountForRegex:options:error:", '+', regex, options,
                                      error);
}

// The cache is shared by every thread, so this affects lookups made from any of them.
void clearStringCache()
{
    RegexCache::shared().clear();
}

void flushCachedRegexData(const QString &) { }

} // namespace tavik
