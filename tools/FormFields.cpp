/*
 * Splits an application/x-www-form-urlencoded string on "&" into an ordered list of key/value
 * pairs, percent-decoding each side as UTF-8. Lookups scan that list in order, so the first match
 * wins and repeated keys are kept. ofRequest joins query fields and body fields into one list.
 */
#include "tools/FormFields.h"

namespace tavik {

FormFields::FormFields(const QByteArray &encoded)
{
    for (const QByteArray &part : encoded.split('&')) {
        // Empty parts, as in "a=1&&b=2" or after a trailing "&", are skipped.
        if (part.isEmpty())
            continue;
        const qsizetype equals = part.indexOf('=');
        // A part with no "=" becomes a key with an empty value: "flag&s=a%20b" yields ("flag", "")
        // and ("s", "a b").
        const QByteArray key = equals < 0 ? part : part.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : part.mid(equals + 1);
        m_fields.append({ QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                          QString::fromUtf8(QByteArray::fromPercentEncoding(value)) });
    }
}

FormFields FormFields::ofRequest(const QByteArray &query, const QByteArray &body)
{
    FormFields fields(query);
    // The query fields come first, so value() prefers a key from the query over the same key in
    // the body.
    fields.m_fields.append(FormFields(body).m_fields);
    return fields;
}

bool FormFields::contains(const QString &key) const
{
    for (const auto &field : m_fields) {
        if (field.first == key)
            return true;
    }
    return false;
}

QString FormFields::value(const QString &key, const QString &fallback) const
{
    for (const auto &field : m_fields) {
        if (field.first == key)
            return field.second;
    }
    return fallback;
}

QStringList FormFields::values(const QString &key) const
{
    QStringList found;
    for (const auto &field : m_fields) {
        if (field.first == key)
            found.append(field.second);
    }
    return found;
}

QString percentDecoded(const QString &text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

} // namespace tavik
