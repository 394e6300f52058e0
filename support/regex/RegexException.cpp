/*
 * Defines the three fixed exception names and the constructors; each subclass passes its own name
 * to the base.
 */
#include "support/regex/RegexException.h"

namespace tavik {

const QString RegexInvalidArgumentException::Name = QStringLiteral("NSInvalidArgumentException");
const QString RegexRangeException::Name = QStringLiteral("NSRangeException");
const QString RegexICUException::Name = QStringLiteral("RKLICURegexException");

RegexException::RegexException(QString name, QString reason, QVariantMap userInfo)
    : m_name(std::move(name))
    , m_reason(std::move(reason))
    , m_userInfo(std::move(userInfo))
    , m_what((m_name + QStringLiteral(": ") + m_reason).toUtf8())
{ }

RegexInvalidArgumentException::RegexInvalidArgumentException(QString reason)
    : RegexException(Name, std::move(reason))
{ }

RegexRangeException::RegexRangeException(QString reason)
    : RegexException(Name, std::move(reason))
{ }

RegexICUException::RegexICUException(QString reason, QVariantMap userInfo)
    : RegexException(Name, std::move(reason), std::move(userInfo))
{ }

} // namespace tavik
