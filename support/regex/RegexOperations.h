#pragma once

#include "platform/Error.h"
#include "support/regex/RegexException.h"
#include "support/regex/RegexTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

// Regular-expression operations on strings, carried out by ICU (pattern syntax, $n and
// backslash rules of replacements). Ranges are in UTF-16 units; RegexRange::wholeString()
// is the default. Bad arguments throw RegexInvalidArgumentException or
// RegexRangeException; a pattern ICU refuses throws RegexICUException, unless an error
// out-parameter is given: it then receives the error and the operation answers empty.
// A match that runs into ICU's time or stack limit never throws: it answers the matches
// found so far (a replacement changes nothing) and logs a warning. Safe from any thread.

namespace tavik {

// Every match's text of group `capture` (0, the whole match, by default); a group that
// took no part gives an empty string, so the list has one entry per match.
QStringList componentsMatchedByRegex(const QString &subject, const QString &pattern);
QStringList componentsMatchedByRegex(const QString &subject, const QString &pattern, int capture);
QStringList componentsMatchedByRegex(const QString &subject, const QString &pattern,
                                     RegexRange range);
QStringList componentsMatchedByRegex(const QString &subject, const QString &pattern,
                                     RegexOptions options, RegexRange range, int capture,
                                     Error *error);

// The first match: the whole match, then every group (empty when it took no part).
QStringList captureComponentsMatchedByRegex(const QString &subject, const QString &pattern);
QStringList captureComponentsMatchedByRegex(const QString &subject, const QString &pattern,
                                            RegexRange range);
QStringList captureComponentsMatchedByRegex(const QString &subject, const QString &pattern,
                                            RegexOptions options, RegexRange range, Error *error);

// captureComponentsMatchedByRegex for every match.
QList<QStringList> arrayOfCaptureComponentsMatchedByRegex(const QString &subject,
                                                          const QString &pattern);
QList<QStringList> arrayOfCaptureComponentsMatchedByRegex(const QString &subject,
                                                          const QString &pattern, RegexRange range);
QList<QStringList> arrayOfCaptureComponentsMatchedByRegex(const QString &subject,
                                                          const QString &pattern,
                                                          RegexOptions options, RegexRange range,
                                                          Error *error);

// Replaces every match in `subject` and answers how many there were; with none, the
// subject is left as it was.
quint64 replaceOccurrencesOfRegex(QString &subject, const QString &pattern,
                                  const QString &replacement);
quint64 replaceOccurrencesOfRegex(QString &subject, const QString &pattern,
                                  const QString &replacement, RegexRange range);
quint64 replaceOccurrencesOfRegex(QString &subject, const QString &pattern,
                                  const QString &replacement, RegexOptions options,
                                  RegexRange range, Error *error);

// The same replacement on a copy.
QString stringByReplacingOccurrencesOfRegex(const QString &subject, const QString &pattern,
                                            const QString &replacement);
QString stringByReplacingOccurrencesOfRegex(const QString &subject, const QString &pattern,
                                            const QString &replacement, RegexRange range);
QString stringByReplacingOccurrencesOfRegex(const QString &subject, const QString &pattern,
                                            const QString &replacement, RegexOptions options,
                                            RegexRange range, Error *error);

bool isMatchedByRegex(const QString &subject, const QString &pattern);
bool isMatchedByRegex(const QString &subject, const QString &pattern, RegexRange range);
bool isMatchedByRegex(const QString &subject, const QString &pattern, RegexOptions options,
                      RegexRange range, Error *error);

// The range of group `capture` of the first match, or RegexRange::notFound().
RegexRange rangeOfRegex(const QString &subject, const QString &pattern);
RegexRange rangeOfRegex(const QString &subject, const QString &pattern, int capture);
RegexRange rangeOfRegex(const QString &subject, const QString &pattern, RegexRange range);
RegexRange rangeOfRegex(const QString &subject, const QString &pattern, RegexOptions options,
                        RegexRange range, int capture, Error *error);

// The text of group `capture` of the first match; a null string when nothing matches.
QString stringByMatching(const QString &subject, const QString &pattern);
QString stringByMatching(const QString &subject, const QString &pattern, int capture);
QString stringByMatching(const QString &subject, const QString &pattern, RegexRange range);
QString stringByMatching(const QString &subject, const QString &pattern, RegexOptions options,
                         RegexRange range, int capture, Error *error);

// The pieces of the range between the matches.
QStringList componentsSeparatedByRegex(const QString &subject, const QString &pattern);
QStringList componentsSeparatedByRegex(const QString &subject, const QString &pattern,
                                       RegexRange range);
QStringList componentsSeparatedByRegex(const QString &subject, const QString &pattern,
                                       RegexOptions options, RegexRange range, Error *error);

// The number of capture groups of `regex`, or -1 when it is null or does not compile;
// these never throw.
qint64 captureCount(const QString &regex);
qint64 captureCount(const QString &regex, RegexOptions options, Error *error);
bool isRegexValid(const QString &regex);
bool isRegexValid(const QString &regex, RegexOptions options, Error *error);

// The same count for a pattern given as an argument: a null or refused pattern throws
// like the matching operations (or, with `error`, answers -1).
qint64 captureCountForRegex(const QString &regex);
qint64 captureCountForRegex(const QString &regex, RegexOptions options, Error *error);

// Empties the process-wide cache of compiled patterns.
void clearStringCache();

// Subjects are bound afresh on every call and nothing is kept per subject, so there is
// nothing to flush; kept so that callers written for the whole family compile.
void flushCachedRegexData(const QString &subject);

} // namespace tavik
