#include "support/JSON/JsonDecimal.h"

#include "support/JSON/JsonBytes.h"

#include <QDebug>
#include <algorithm>
#include <limits>
#include <type_traits>

namespace tavik {

namespace {

using jsonbytes::isDigit;

// A whole number's sign and magnitude, or nothing when the number has a
// fraction or its magnitude needs more than 64 bits. Linear in the text, so
// that a number of a million digits (or a huge exponent) costs no more than
// reading it.
struct WholeNumber
{
    bool negative = false;
    quint64 magnitude = 0;
};

std::optional<WholeNumber> wholeNumber(QByteArrayView text)
{
    if (!JsonDecimal::isNumberText(text))
        return std::nullopt; // the null decimal
    const char *p = text.data();
    const char *end = p + text.size();
    WholeNumber number;
    if (p < end && *p == '-') {
        number.negative = true;
        ++p;
    }
    // The significant digits are the integer part followed by the fraction.
    const char *integerStart = p;
    while (p < end && isDigit(*p))
        ++p;
    const QByteArrayView integerPart(integerStart, p);
    QByteArrayView fractionPart;
    if (p < end && *p == '.') {
        const char *fractionStart = ++p;
        while (p < end && isDigit(*p))
            ++p;
        fractionPart = QByteArrayView(fractionStart, p);
    }
    // Beyond this the number is zero or far out of range either way; the
    // cap keeps the arithmetic below from overflowing.
    constexpr qint64 ExponentCap = qint64(1) << 40;
    qint64 exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negativeExponent = p < end && *p == '-';
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        for (; p < end && isDigit(*p); ++p)
            exponent = std::min(ExponentCap, exponent * 10 + (*p - '0'));
        if (negativeExponent)
            exponent = -exponent;
    }

    const qsizetype digitCount = integerPart.size() + fractionPart.size();
    const auto digitAt = [&](qsizetype i) {
        return i < integerPart.size() ? integerPart[i] : fractionPart[i - integerPart.size()];
    };
    qsizetype first = 0;
    while (first < digitCount && digitAt(first) == '0')
        ++first;
    if (first == digitCount)
        return WholeNumber { false, 0 }; // zero, "-0" included
    qsizetype last = digitCount;
    while (digitAt(last - 1) == '0')
        --last;
    // The value is digits[first, last) times ten to this power.
    const qint64 scale = exponent - qint64(fractionPart.size()) + (digitCount - last);
    if (scale < 0)
        return std::nullopt;
    // 2^64 has 20 digits.
    if (qint64(last - first) + scale > 20)
        return std::nullopt;
    const auto timesTenPlus = [&number](unsigned digit) {
        if (number.magnitude > (std::numeric_limits<quint64>::max() - digit) / 10)
            return false;
        number.magnitude = number.magnitude * 10 + digit;
        return true;
    };
    for (qsizetype i = first; i < last; ++i) {
        if (!timesTenPlus(unsigned(digitAt(i) - '0')))
            return std::nullopt;
    }
    for (qint64 i = 0; i < scale; ++i) {
        if (!timesTenPlus(0))
            return std::nullopt;
    }
    return number;
}

// Only whole numbers within the target's range convert; anything else makes
// the QVariant conversion fail (its *ok false) instead of answering 0.
template<typename Integer> void registerIntegerConverter()
{
    QMetaType::registerConverterFunction(
        [](const void *from, void *to) {
            const auto &decimal = *static_cast<const JsonDecimal *>(from);
            bool fits = false;
            Integer value = 0;
            if constexpr (std::is_signed_v<Integer>) {
                const std::optional<qint64> whole = decimal.toInt64();
                fits = whole && *whole >= std::numeric_limits<Integer>::min()
                    && *whole <= std::numeric_limits<Integer>::max();
                if (fits)
                    value = Integer(*whole);
            } else {
                const std::optional<quint64> whole = decimal.toUInt64();
                fits = whole && *whole <= std::numeric_limits<Integer>::max();
                if (fits)
                    value = Integer(*whole);
            }
            *static_cast<Integer *>(to) = value;
            return fits;
        },
        QMetaType::fromType<JsonDecimal>(), QMetaType::fromType<Integer>());
}

// Converters must exist before the first QVariant holding a decimal is asked
// for a double or a string; every constructor passes through here, so the
// registration happens exactly once and before any such QVariant exists.
void ensureConvertersRegistered()
{
    static const bool registered = [] {
        QMetaType::registerConverter<JsonDecimal, double>(
            [](const JsonDecimal &decimal) { return decimal.toDouble(); });
        QMetaType::registerConverter<JsonDecimal, QString>(&JsonDecimal::toString);
        registerIntegerConverter<qlonglong>();
        registerIntegerConverter<qulonglong>();
        registerIntegerConverter<int>();
        registerIntegerConverter<uint>();
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

JsonDecimal::JsonDecimal()
{
    ensureConvertersRegistered();
}

JsonDecimal::JsonDecimal(QByteArray text)
    : m_text(std::move(text))
{
    ensureConvertersRegistered();
}

std::optional<JsonDecimal> JsonDecimal::fromText(QByteArrayView text)
{
    if (!isNumberText(text))
        return std::nullopt;
    return JsonDecimal(text.toByteArray());
}

double JsonDecimal::toDouble(bool *ok) const
{
    // QByteArray::toDouble is locale-independent, which JSON text needs.
    return m_text.toDouble(ok);
}

std::optional<qint64> JsonDecimal::toInt64() const
{
    const std::optional<WholeNumber> whole = wholeNumber(m_text);
    if (!whole)
        return std::nullopt;
    constexpr quint64 largest = quint64(std::numeric_limits<qint64>::max());
    if (!whole->negative)
        return whole->magnitude <= largest ? std::optional<qint64>(qint64(whole->magnitude))
                                           : std::nullopt;
    if (whole->magnitude <= largest)
        return -qint64(whole->magnitude);
    if (whole->magnitude == largest + 1)
        return std::numeric_limits<qint64>::min();
    return std::nullopt;
}

std::optional<quint64> JsonDecimal::toUInt64() const
{
    const std::optional<WholeNumber> whole = wholeNumber(m_text);
    if (!whole || (whole->negative && whole->magnitude != 0))
        return std::nullopt;
    return whole->magnitude;
}

bool JsonDecimal::isNumberText(QByteArrayView text)
{
    const char *p = text.data();
    const char *end = p + text.size();
    auto digits = [&] {
        const char *start = p;
        while (p < end && isDigit(*p))
            ++p;
        return p > start;
    };
    if (p < end && *p == '-')
        ++p;
    if (p < end && *p == '0')
        ++p;
    else if (!digits())
        return false;
    if (p < end && *p == '.') {
        ++p;
        if (!digits())
            return false;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        if (!digits())
            return false;
    }
    return p == end;
}

QDebug operator<<(QDebug debug, const JsonDecimal &decimal)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "JsonDecimal(" << decimal.text().constData() << ')';
    return debug;
}

} // namespace tavik
