/*
 * Turns one ICU pattern failure into either an Error value or a thrown RegexICUException, both
 * built from the same userInfo map. The constructor only stores the pattern, options, status and
 * parse error, and userInfo derives everything else on each call, so every path describes the
 * failure alike. report chooses the path from whether the caller passed an error out-parameter. A
 * parse error from noPosition makes userInfo leave out the line, offset and context entries.
 */
#include "support/regex/RegexFailure.h"

#include <QCoreApplication>

namespace tavik {

// The domain of every Error that toError builds.
const QString RegexFailure::ErrorDomain = QStringLiteral("RKLICURegexErrorDomain");

RegexFailure::RegexFailure(const QString &pattern, RegexOptions options, UErrorCode status,
                           const UParseError &parseError)
    : m_pattern(pattern)
    , m_options(options)
    , m_status(status)
    , m_parseError(parseError)
{ }

UParseError RegexFailure::noPosition()
{
    // Brace-initialised so both context buffers start empty; the -1 line and offset are what
    // hasPosition reads as unknown.
    UParseError parseError {};
    parseError.line = -1;
    parseError.offset = -1;
    return parseError;
}

bool RegexFailure::hasPosition() const
{
    // Both must be non-negative; one negative field is enough to drop all position details.
    return m_parseError.line >= 0 && m_parseError.offset >= 0;
}

QVariantMap RegexFailure::userInfo() const
{
    // u_errorName answers ICU's symbolic name for the status as a C string, for example
    // U_REGEX_RULE_SYNTAX.
    const QString errorName = QString::fromLatin1(u_errorName(m_status));
    QVariantMap info;
    info.insert(QStringLiteral("RKLICURegexRegex"), m_pattern);
    info.insert(QStringLiteral("RKLICURegexRegexOptions"), m_options);
    info.insert(QStringLiteral("RKLICURegexErrorCode"), int(m_status));
    info.insert(QStringLiteral("RKLICURegexErrorName"), errorName);
    info.insert(Error::LocalizedDescriptionKey,
                QCoreApplication::translate(
                    "Regex", "There was an error compiling the regular expression."));
    if (hasPosition()) {
        const QString pre = QString::fromUtf16(m_parseError.preContext);
        const QString post = QString::fromUtf16(m_parseError.postContext);
        info.insert(QStringLiteral("RKLICURegexLine"), m_parseError.line);
        info.insert(QStringLiteral("RKLICURegexOffset"), m_parseError.offset);
        info.insert(QStringLiteral("RKLICURegexPreContext"), pre);
        info.insert(QStringLiteral("RKLICURegexPostContext"), post);
        // One multi-argument arg() so that a "%" in the pattern's context is never
        // mistaken for a later placeholder.
        info.insert(Error::LocalizedFailureReasonKey,
                    QCoreApplication::translate(
                        "Regex", "The error %1 occurred at line %2, column %3: %4<<HERE>>%5")
                        .arg(errorName, QString::number(m_parseError.line),
                             QString::number(m_parseError.offset), pre, post));
    } else {
        info.insert(Error::LocalizedFailureReasonKey,
                    QCoreApplication::translate("Regex", "The error %1 occurred.").arg(errorName));
    }
    return info;
}

Error RegexFailure::toError() const
{
    return Error(ErrorDomain, m_status, userInfo());
}

RegexICUException RegexFailure::toException() const
{
    // The message carries the numeric status and its name; the same user info travels with the
    // exception.
    return RegexICUException(QStringLiteral("ICU regular expression error #%1, %2")
                                 .arg(int(m_status))
                                 .arg(QString::fromLatin1(u_errorName(m_status))),
                             userInfo());
}

void RegexFailure::report(Error *error) const
{
    // With an error out-parameter the call returns normally, and the caller must then answer its
    // empty result itself.
    if (!error)
        throw toException();
    *error = toError();
}

} // namespace tavik
