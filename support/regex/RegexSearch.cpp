/*
 * Runs one regular-expression operation on a QString through ICU's C API. The constructor checks
 * the arguments, takes a matcher from the shared RegexCache, and binds the time limit, subject and
 * region to it. Callers then step with findNext, read groups or call replaceAll, and end with
 * finish. The engine status of the walk is kept in m_status, so the first failure or limit stops
 * every later find. finish then decides whether to log that status, report it or accept it.
 */
#include "support/regex/RegexSearch.h"

#include "support/logging/DDLog.h"
#include "support/regex/RegexException.h"
#include "support/regex/RegexFailure.h"

#include <climits>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;

const UChar *utf16(const QString &text)
{
    return reinterpret_cast<const UChar *>(text.constData());
}

bool isMatchLimit(UErrorCode status)
{
    return status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW;
}
} // namespace

namespace tavik {

// The option bits go to ICU unchanged, so each RegexOption must equal the ICU flag of the same
// meaning; any mismatch fails the build.
static_assert(RegexCaseless == int(UREGEX_CASE_INSENSITIVE) && RegexComments == int(UREGEX_COMMENTS)
              && RegexMultiline == int(UREGEX_MULTILINE) && RegexDotAll == int(UREGEX_DOTALL)
              && RegexUnicodeWordBoundaries == int(UREGEX_UWORD));

QString RegexSearch::argumentReason(const char *selector, const QString &message, char receiverKind)
{
    return QStringLiteral("*** %1[NSString %2]: %3")
        .arg(QChar::fromLatin1(receiverKind), QLatin1StringView(selector), message);
}

void RegexSearch::requirePattern(const char *selector, const QString &pattern, char receiverKind)
{
    if (pattern.isNull())
        throw RegexInvalidArgumentException(argumentReason(
            selector, QStringLiteral("The regular expression argument is NULL."), receiverKind));
}

RegexSearch::RegexSearch(const char *selector, const QString &subject, const QString &pattern,
                         RegexOptions options, RegexRange range, int capture, Error *error,
                         const QString *replacement)
    : m_selector(selector)
    , m_subject(subject)
    , m_pattern(pattern)
    , m_options(options)
    , m_error(error)
{
    requirePattern(selector, pattern);
    // A null pointer means the operation has no replacement; only a pointer to a null string is
    // refused.
    if (replacement && replacement->isNull())
        throw RegexInvalidArgumentException(
            argumentReason(selector, QStringLiteral("The replacement string argument is NULL.")));
    checkLengths(replacement);

    RegexCache::Lookup found = RegexCache::shared().lookup(pattern, options, true);
    // On a compile failure the object keeps no matcher, so isReady is false and findNext,
    // replaceAll and finish answer false or 0.
    if (U_FAILURE(found.status)) {
        RegexFailure(pattern, options, found.status, found.parseError).report(error);
        return;
    }
    m_matcher = std::move(found.matcher);
    m_captureCount = found.captureCount;
    bind(range, capture);
}

void RegexSearch::checkLengths(const QString *replacement) const
{
    // ICU takes lengths as int32_t. The replacement test also bounds replaceAll's first buffer
    // guess: a 100-unit subject and a 10-unit replacement check 50 + 20 = 70.
    if (m_pattern.size() >= INT_MAX)
        throw RegexRangeException(
            argumentReason(m_selector, QStringLiteral("Regex string length exceeds INT_MAX")));
    if (m_subject.size() >= INT_MAX)
        throw RegexRangeException(
            argumentReason(m_selector, QStringLiteral("String length exceeds INT_MAX")));
    if (replacement
        && (replacement->size() >= INT_MAX
            || m_subject.size() / 2 + 2 * qint64(replacement->size()) >= INT_MAX))
        throw RegexRangeException(argumentReason(
            m_selector, QStringLiteral("Replacement string length exceeds INT_MAX")));
}

void RegexSearch::bind(RegexRange range, int capture)
{
    const qsizetype length = m_subject.size();
    if (range == RegexRange::wholeString())
        range = { 0, length };
    // The length is compared with length - location rather than adding the two, which cannot
    // overflow. On a 4-unit subject {2,2} passes, and {2,3} throws because 3 > 2.
    if (range.location < 0 || range.length < 0 || range.location > length
        || range.length > length - range.location)
        throw RegexRangeException(
            argumentReason(m_selector, QStringLiteral("Range or index out of bounds")));
    // Group 0 is the whole match and groups 1 to m_captureCount are the captures, so capture may
    // equal the count.
    if (capture < 0 || capture > m_captureCount)
        throw RegexInvalidArgumentException(
            argumentReason(m_selector, QStringLiteral("The capture argument is not valid.")));
    m_region = range;

    // The subject is bound afresh on every call: QString storage moves and is reused,
    // so a remembered pointer could name another text.
    UErrorCode status = U_ZERO_ERROR;
    // One status runs through all three calls, since an ICU call does nothing once its status has
    // failed; a single check after them is enough.
    uregex_setTimeLimit(m_matcher.get(), MatchTimeLimit, &status);
    uregex_setText(m_matcher.get(), utf16(m_subject), int32_t(length), &status);
    uregex_setRegion64(m_matcher.get(), m_region.location, m_region.location + m_region.length,
                       &status);
    if (U_FAILURE(status)) {
        m_matcher.reset();
        RegexFailure(m_pattern, m_options, status, RegexFailure::noPosition()).report(m_error);
    }
}

void RegexSearch::rewind()
{
    // Resets to the start of the same region so that replaceAll's second pass finds the same
    // matches again. It takes m_status, so after a failure it changes nothing.
    uregex_setRegion64(m_matcher.get(), m_region.location, m_region.location + m_region.length,
                       &m_status);
}

bool RegexSearch::findNext()
{
    // A failed or limited status is kept, so after a time-out every later call answers false
    // without running the engine.
    if (!m_matcher || U_FAILURE(m_status))
        return false;
    const bool found = uregex_findNext(m_matcher.get(), &m_status);
    return found && U_SUCCESS(m_status);
}

RegexRange RegexSearch::groupRange(int group) const
{
    UErrorCode status = U_ZERO_ERROR;
    // ICU gives a start of -1 for a group that took no part, and that becomes notFound; a group
    // over units 4 to 9 gives {4, 5}.
    const int32_t start = uregex_start(m_matcher.get(), group, &status);
    const int32_t end = uregex_end(m_matcher.get(), group, &status);
    if (U_FAILURE(status) || start < 0)
        return RegexRange::notFound();
    return { start, end - start };
}

QString RegexSearch::groupText(int group) const
{
    const RegexRange range = groupRange(group);
    if (range.location == RegexRange::NotFound)
        return QStringLiteral("");
    return QString(m_subject.constData() + range.location, range.length);
}

quint64 RegexSearch::replaceAll(const QString &replacement, QString &result)
{
    if (!m_matcher)
        return 0;
    const qint64 subjectLength = m_subject.size();
    // The first guess is the subject, half again, twice the replacement and 16 spare units, capped
    // for int32_t. A 100-unit subject with a 10-unit replacement gives 186.
    qint64 capacity = qMin<qint64>(
        subjectLength + subjectLength / 2 + 2 * qint64(replacement.size()) + 16, INT_MAX);
    // The first pass guesses the size; when ICU reports that the text did not fit, it has
    // still counted the full length, and a second pass writes into a buffer of that size.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass > 0)
            rewind();
        result.resize(capacity);
        UChar *dest = reinterpret_cast<UChar *>(result.data());
        int32_t left = int32_t(capacity);
        UErrorCode appendStatus = U_ZERO_ERROR;
        qint64 needed = 0;
        quint64 count = 0;
        while (findNext()) {
            needed += uregex_appendReplacement(m_matcher.get(), utf16(replacement),
                                               int32_t(replacement.size()), &dest, &left,
                                               &appendStatus);
            // An overflow status is let through so that later appends keep adding the full length
            // to needed; any other failure ends the operation.
            if (U_FAILURE(appendStatus) && appendStatus != U_BUFFER_OVERFLOW_ERROR) {
                m_status = appendStatus;
                return 0;
            }
            ++count;
        }
        // A limit or failure in findNext, or no match at all, answers 0 before the tail is
        // appended.
        if (U_FAILURE(m_status) || count == 0)
            return 0;
        needed += uregex_appendTail(m_matcher.get(), &dest, &left, &appendStatus);
        // needed now holds the whole output length, so the next pass sizes the buffer to it plus
        // 4.
        if (appendStatus == U_BUFFER_OVERFLOW_ERROR) {
            capacity = qMin<qint64>(needed + 4, INT_MAX);
            continue;
        }
        if (U_FAILURE(appendStatus)) {
            m_status = appendStatus;
            return 0;
        }
        result.resize(needed);
        return count;
    }
    // Reached only when the second pass overflowed as well.
    m_status = U_BUFFER_OVERFLOW_ERROR;
    return 0;
}

bool RegexSearch::stoppedByLimit() const
{
    return isMatchLimit(m_status);
}

bool RegexSearch::finish()
{
    if (!m_matcher)
        return false;
    if (U_SUCCESS(m_status))
        return true;
    if (isMatchLimit(m_status)) {
        // A time-out or stack limit is logged with the pattern, the subject length and ICU's error
        // name, and the matches found so far stand.
        DDLogWarn(QStringLiteral("The regular expression %1 gave up on a text of %2 characters "
                                 "(%3); the matches found before stand.")
                      .arg(m_pattern, QString::number(m_subject.size()),
                           QString::fromLatin1(u_errorName(m_status))));
        return true;
    }
    RegexFailure(m_pattern, m_options, m_status, RegexFailure::noPosition()).report(m_error);
    return false;
}

} // namespace tavik
