#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QMetaType>
#include <QString>
#include <optional>

class QDebug;

namespace tavik {

// A JSON number that is not a plain 64-bit integer (it has a fraction or an
// exponent, or is too large). It keeps the number's exact text so that ids,
// prices and timestamps survive a round trip without binary rounding; the
// double value is there for callers that only need an approximation.
//
// Inside a QVariant it converts through QVariant::toDouble() and
// QVariant::toString(), and compares by its text. Its integer conversions
// (toLongLong, toULongLong, toInt, toUInt) answer the exact value of a whole
// number that fits the type ("1e3" is 1000, "2.50e1" is 25, 2^63 fits only
// the unsigned 64-bit type); for anything else they fail, with *ok false.
class JsonDecimal
{
public:
    JsonDecimal();

    // A decimal for a text in JSON number syntax, or nothing when the text is
    // not one.
    static std::optional<JsonDecimal> fromText(QByteArrayView text);

    bool isNull() const { return m_text.isEmpty(); }
    const QByteArray &text() const { return m_text; }
    QString toString() const { return QString::fromLatin1(m_text); }
    double toDouble(bool *ok = nullptr) const;
    // The exact value when the number is a whole number within the range.
    std::optional<qint64> toInt64() const;
    std::optional<quint64> toUInt64() const;

    friend bool operator==(const JsonDecimal &a, const JsonDecimal &b)
    {
        return a.m_text == b.m_text;
    }
    friend bool operator!=(const JsonDecimal &a, const JsonDecimal &b) { return !(a == b); }

    // True when the text follows the JSON number grammar.
    static bool isNumberText(QByteArrayView text);

private:
    explicit JsonDecimal(QByteArray text);

    QByteArray m_text;
};

QDebug operator<<(QDebug debug, const JsonDecimal &decimal);

} // namespace tavik

Q_DECLARE_METATYPE(tavik::JsonDecimal)
