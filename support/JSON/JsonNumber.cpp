/*
 * Reads one JSON number in a single pass. The integer digits build a 64-bit magnitude while they
 * still fit, and the fraction and exponent are only checked for syntax. The result is a qint64, or
 * a JsonDecimal of the exact text when the number has a fraction, an exponent or too many digits.
 * Errors come back as untranslated messages, and the parser translates them.
 */
#include "support/JSON/JsonNumber.h"

#include "support/JSON/JsonBytes.h"
#include "support/JSON/JsonDecimal.h"

#include <QCoreApplication>
#include <limits>

namespace tavik {

namespace {

using jsonbytes::isDigit;

// A failure has a null end and an invalid value, so callers test only error.
JsonNumberScan failure(const char *message)
{
    return { nullptr, {}, message };
}

} // namespace

JsonNumberScan scanJsonNumber(const char *start, const char *end)
{
    const char *p = start;
    // The caller guarantees p < end and a minus sign or a digit at p, so this read and the zero
    // test below stay in range.
    const bool negative = *p == '-';
    if (negative) {
        ++p;
        if (p == end || !isDigit(*p))
            return failure(QT_TRANSLATE_NOOP("SBJsonParser", "No digits after initial minus"));
    }
    // The magnitude is accumulated while it still fits; -2^63 has one more
    // than the positive range.
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    quint64 magnitude = 0;
    bool fits = true;
    if (*p == '0') {
        ++p;
        if (p < end && isDigit(*p))
            return failure(QT_TRANSLATE_NOOP("SBJsonParser", "Leading 0 disallowed in number"));
    } else {
        for (; p < end && isDigit(*p); ++p) {
            const unsigned digit = unsigned(*p - '0');
            // Overflow is tested before multiplying. With the negative limit 2^63, the digits
            // 922337203685477580 followed by 8 still fit. The same digits without a minus pass
            // 2^63 - 1, so that text becomes a JsonDecimal. Once fits is false, the loop keeps
            // going only to find the end of the digits.
            if (magnitude > (limit - digit) / 10)
                fits = false;
            else
                magnitude = magnitude * 10 + digit;
        }
    }
    bool integral = true;
    if (p < end && *p == '.') {
        integral = false;
        ++p;
        if (p == end || !isDigit(*p))
            return failure(QT_TRANSLATE_NOOP("SBJsonParser", "No digits after decimal point"));
        while (p < end && isDigit(*p))
            ++p;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        integral = false;
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        if (p == end || !isDigit(*p))
            return failure(QT_TRANSLATE_NOOP("SBJsonParser", "No digits after exponent"));
        while (p < end && isDigit(*p))
            ++p;
    }
    // The subtraction 0 - magnitude wraps in unsigned arithmetic, so a minus sign with a magnitude
    // of 2^63 becomes qint64's minimum, and "-0" becomes plain 0.
    if (integral && fits)
        return { p, QVariant(negative ? qint64(0 - magnitude) : qint64(magnitude)), nullptr };
    // The text from start, sign included, is checked against the grammar again and copied into the
    // decimal.
    const std::optional<JsonDecimal> decimal = JsonDecimal::fromText(QByteArrayView(start, p));
    if (!decimal)
        return failure(QT_TRANSLATE_NOOP("SBJsonParser", "Failed creating decimal instance"));
    return { p, QVariant::fromValue(*decimal), nullptr };
}

} // namespace tavik
