#pragma once

#include "support/JSON/JsonKeyCache.h"
#include "support/JSON/JsonValues.h"
#include "support/JSON/SBJsonBase.h"

#include <QCoreApplication>
#include <QVariant>
#include <string>

namespace tavik {

// Reads one JSON text (an object or an array at top level) into the value
// model of JsonValues.h. Works directly on the UTF-8 bytes with a cursor;
// invalid UTF-8 inside strings becomes U+FFFD. Failures return an invalid
// QVariant and leave the error trace filled; nothing is thrown.
//
// The grammar is deliberately lenient in one place: the comma between two
// array elements or object members is consumed when present but not
// demanded, so "[1 2]" reads as [1, 2].
class SBJsonParser : public SBJsonBase
{
    Q_DECLARE_TR_FUNCTIONS(SBJsonParser)

public:
    // A null QString (not an empty one) fails with "Input was 'nil'".
    QVariant objectWithString(const QString &json);
    QVariant objectWithString(const QString &json, Error *error);
    // The same for UTF-8 bytes, e.g. a reply body; a null QByteArray is nil.
    QVariant objectWithString(const QByteArray &json);
    QVariant objectWithString(const QByteArray &json, Error *error);

private:
    QVariant parse(const char *begin, const char *end);

    bool scanValue(QVariant &out);
    bool scanRestOfArray(QVariant &out);
    bool scanRestOfDictionary(QVariant &out);
    bool scanRestOfString(QString &out);
    bool scanKey(QString &out);
    bool scanEscapedString(const char *runStart, const char *runEnd, QString &out);
    bool scanEscape();
    bool scanUnicodeChar(char32_t &code);
    bool scanHexQuad(char16_t &unit);
    bool scanNumber(QVariant &out);
    bool scanLiteral(const char *word, QVariant value, const char *message, QVariant &out);
    bool failUnlessEndOfInput(int code, const QString &message);

    const char *m_c = nullptr;
    const char *m_end = nullptr;
    // Reused buffer for strings with escapes: runs between escapes are copied
    // in, then the whole is decoded once.
    std::string m_scratch;
    JsonKeyCache m_keys;
};

} // namespace tavik
