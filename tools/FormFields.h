#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tavik {

// The fields of a query string or a form body, in order, repeated keys kept
// ("s=a&s=b"). Values are percent-decoded once as UTF-8; "+" stays a plus
// sign, because the client escapes with the URL rules, under which "+" is
// an ordinary character (a label named "C++" arrives as "C++").
class FormFields
{
public:
    FormFields() = default;
    explicit FormFields(const QByteArray &encoded);

    // Fields of the query followed by those of the body.
    static FormFields ofRequest(const QByteArray &query, const QByteArray &body);

    bool contains(const QString &key) const;
    // The first value of `key`, or `fallback`.
    QString value(const QString &key, const QString &fallback = QString()) const;
    QStringList values(const QString &key) const;
    const QList<QPair<QString, QString>> &fields() const { return m_fields; }

private:
    QList<QPair<QString, QString>> m_fields;
};

// `text` percent-decoded once more, for values the client hex-encodes after
// escaping them (subscription edits, quick-add).
QString percentDecoded(const QString &text);

} // namespace tavik
