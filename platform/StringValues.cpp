/*
 * Lenient readers for numbers and booleans kept as text: each skips ASCII blanks, reads the
 * longest leading number it recognises and ignores the rest, answering 0 or false when there is
 * none. Integers saturate instead of failing, with intValue clamping longLongValue's result to 32
 * bits. Doubles are scanned by hand for the extent of the number, then converted with
 * std::from_chars.
 */
#include "platform/StringValues.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace tavik {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

qsizetype skipBlanks(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    return i;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

qint64 StringValues::longLongValue(QStringView text)
{
    qsizetype i = skipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Accumulate as a negative number so that the minimum fits.
    qint64 value = 0;
    const qint64 min = std::numeric_limits<qint64>::min();
    bool overflow = false;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        const int digit = text[i].unicode() - u'0';
        if (overflow)
            continue;
        // Guards value * 10 - digit >= min, with division truncating towards zero: for digit 8 the
        // bound is -922337203685477580 and the step lands exactly on min; for digit 9 the bound is
        // -922337203685477579, so that same value overflows.
        if (value < (min + digit) / 10) {
            overflow = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (overflow)
        return negative ? min : std::numeric_limits<qint64>::max();
    if (negative)
        return value;
    // "9223372036854775808" accumulates to min without overflow, and its negation does not fit, so
    // it saturates to max.
    return value == min ? std::numeric_limits<qint64>::max() : -value;
}

int StringValues::intValue(QStringView text)
{
    const qint64 value = longLongValue(text);
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(value);
}

double StringValues::doubleValue(QStringView text)
{
    const qsizetype start = skipBlanks(text);
    qsizetype i = start;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    const qsizetype digitsStart = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    if (i < text.size() && text[i] == u'.') {
        ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
    }
    // No digits, or a lone '.', is no number: "abc", "-" and "." read as 0, while "-.5" and "5."
    // pass.
    if (i == digitsStart || (i == digitsStart + 1 && text[digitsStart] == u'.'))
        return 0.0;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < text.size() && (text[j] == u'+' || text[j] == u'-'))
            ++j;
        // An exponent is taken only with digits after it: "1e" and "1e+" read as 1, the 'e' left
        // as trailing text.
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j]))
                ++j;
            i = j;
        }
    }
    // from_chars, unlike strtod, ignores the process locale (Qt sets it from
    // the environment, and a German locale would read "1.5" as 1).
    std::string ascii;
    ascii.reserve(size_t(i - start));
    for (qsizetype k = start; k < i; ++k)
        ascii.push_back(char(text[k].unicode()));
    const char *first = ascii.c_str();
    // from_chars does not take a leading '+', so it is stepped over.
    if (*first == '+')
        ++first;
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(first, ascii.c_str() + ascii.size(), value);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        // Too small underflows to zero, too large saturates to infinity.
        const size_t exponent = ascii.find_first_of("eE");
        // "1e-400" underflows to 0, while "1e400" and "-1e400" become plus and minus HUGE_VAL.
        if (exponent != std::string::npos && exponent + 1 < ascii.size()
            && ascii[exponent + 1] == '-')
            return 0.0;
        return ascii[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    }
    return ec == std::errc() ? value : 0.0;
}

bool StringValues::boolValue(QStringView text)
{
    qsizetype i = skipBlanks(text);
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    // Leading zeros are skipped, so "007" is true while "000", "-0" and "0x" are false.
    while (i < text.size() && text[i] == u'0')
        ++i;
    if (i >= text.size())
        return false;
    const QChar c = text[i];
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

} // namespace tavik
