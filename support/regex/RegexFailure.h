#pragma once

#include "platform/Error.h"
#include "support/regex/RegexException.h"
#include "support/regex/RegexTypes.h"

#include <unicode/parseerr.h>
#include <unicode/utypes.h>

namespace tavik {

// One ICU failure of a pattern, told either as an error value (when the caller passed an
// error out-parameter) or as an exception; both carry the same user info.
class RegexFailure
{
public:
    static const QString ErrorDomain; // "RKLICURegexErrorDomain"

    // A parse error whose line or offset is negative counts as "no position known".
    RegexFailure(const QString &pattern, RegexOptions options, UErrorCode status,
                 const UParseError &parseError);

    QVariantMap userInfo() const;
    Error toError() const;
    RegexICUException toException() const;

    // Hands the failure to `error` when there is one, else throws it.
    void report(Error *error) const;

    // An empty parse error whose position reads as unknown.
    static UParseError noPosition();

private:
    bool hasPosition() const;

    QString m_pattern;
    RegexOptions m_options;
    UErrorCode m_status;
    UParseError m_parseError;
};

} // namespace tavik
