#pragma once

#include "platform/Error.h"
#include "support/JSON/JsonDecimal.h"

#include <QList>
#include <QVariant>

// The value model of every JSON text in the program:
//   object  -> QVariantMap (a repeated key keeps the last value)
//   array   -> QVariantList
//   string  -> QString
//   integer -> qint64 (no fraction or exponent, within the signed 64-bit range)
//   other numbers -> JsonDecimal (exact text)
//   true / false -> bool
//   null    -> jsonNull(), a QVariant holding std::nullptr_t
// An invalid QVariant is never a JSON value: it means "no result".

namespace tavik {

// The one error domain of every reader and writer error.
extern const QString SBJsonErrorDomain; // "org.tavik.JSON.ErrorDomain"

enum SBJsonErrorCode : int {
    SBJsonUnsupportedValue = 1,
    SBJsonMalformedNumber = 2,
    SBJsonParseError = 3,
    SBJsonFragment = 4,
    SBJsonControlCharacter = 5,
    SBJsonBadUnicode = 6,
    SBJsonTooDeep = 7,
    SBJsonIllegalEscape = 8,
    SBJsonTrailingComma = 9,
    SBJsonGarbage = 10,
    SBJsonEndOfInput = 11,
    SBJsonNilInput = 12,
};

QVariant jsonNull();
bool isJsonNull(const QVariant &value);
bool isJsonDecimal(const QVariant &value);

// One line listing the errors of a trace, innermost first, each without its
// underlying chain (the chain repeats the trace and would square its size).
QString describeErrorTrace(const QList<Error> &trace);

} // namespace tavik
