#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <exception>

namespace tavik {

// What the regular-expression operations throw: the platform's exception name, its
// reason and user info. Callers catch RegexException to treat any failure alike.
class RegexException : public std::exception
{
public:
    RegexException(QString name, QString reason, QVariantMap userInfo = {});

    const QString &name() const { return m_name; }
    const QString &reason() const { return m_reason; }
    const QVariantMap &userInfo() const { return m_userInfo; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_name;
    QString m_reason;
    QVariantMap m_userInfo;
    QByteArray m_what;
};

// "NSInvalidArgumentException": a null pattern or replacement, a capture index that the
// pattern does not have.
class RegexInvalidArgumentException : public RegexException
{
public:
    explicit RegexInvalidArgumentException(QString reason);
    static const QString Name;
};

// "NSRangeException": a range outside the subject, a text too long for ICU.
class RegexRangeException : public RegexException
{
public:
    explicit RegexRangeException(QString reason);
    static const QString Name;
};

// "RKLICURegexException": ICU refused the pattern or failed while matching.
class RegexICUException : public RegexException
{
public:
    RegexICUException(QString reason, QVariantMap userInfo);
    static const QString Name;
};

} // namespace tavik
