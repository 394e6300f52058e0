#pragma once

#include <QStringView>

namespace tavik {

// The platform's lenient readings of numbers and booleans kept as text (user
// defaults, database columns): leading blanks are skipped, the leading number
// is read and anything after it ignored; text without a number reads as 0.
class StringValues
{
public:
    // A leading decimal integer, saturated to 32 bits.
    static int intValue(QStringView text);
    // A leading decimal integer, saturated to 64 bits.
    static qint64 longLongValue(QStringView text);
    // A leading decimal number with optional fraction and exponent.
    static double doubleValue(QStringView text);
    // YES for a leading "Y", "y", "T", "t" or a non-zero digit (after an
    // optional sign and leading zeros); NO otherwise.
    static bool boolValue(QStringView text);
};

} // namespace tavik
