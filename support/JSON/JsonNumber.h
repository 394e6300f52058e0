#pragma once

#include <QVariant>

namespace tavik {

// The outcome of reading one JSON number: a qint64 when the text has neither
// fraction nor exponent and fits, else a JsonDecimal of the exact text.
struct JsonNumberScan
{
    const char *end = nullptr; // just past the number
    QVariant value;
    // On failure, the untranslated message of the malformed-number error
    // (translation context "SBJsonParser"); null on success.
    const char *error = nullptr;
};

// Reads the number that starts at p (a minus sign or a digit).
JsonNumberScan scanJsonNumber(const char *p, const char *end);

} // namespace tavik
