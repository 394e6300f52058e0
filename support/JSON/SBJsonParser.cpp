/*
 * Parses UTF-8 JSON text into the QVariant value model by recursive descent, with one cursor m_c
 * moving toward m_end. scanValue picks a scanner from the first byte: container, string, literal
 * or number. Each scanner advances m_c, or adds an error and returns false, and each enclosing
 * layer then adds its own error, so the trace reads innermost first. Plain string bodies are
 * converted straight from the input; escaped ones are rebuilt as UTF-8 in the member m_scratch and
 * converted once. Keys without escapes come from the m_keys cache.
 */
#include "support/JSON/SBJsonParser.h"

#include "support/JSON/JsonBytes.h"
#include "support/JSON/JsonNumber.h"

#include <cstring>
#include <map>

namespace tavik {

using namespace jsonbytes;

namespace {

using jsonbytes::isDigit;

bool isContainer(const QVariant &value)
{
    const int type = value.metaType().id();
    return type == QMetaType::QVariantMap || type == QMetaType::QVariantList;
}

} // namespace

// The QString is converted to UTF-8 once. Only a null string is nil input; an empty one reaches
// parse and fails as an unexpected end.
QVariant SBJsonParser::objectWithString(const QString &json)
{
    clearErrorTrace();
    if (json.isNull()) {
        addError(SBJsonNilInput, tr("Input was 'nil'"));
        return {};
    }
    const QByteArray utf8 = json.toUtf8();
    return parse(utf8.constData(), utf8.constData() + utf8.size());
}

// On failure the outermost error is copied into *error; on success *error is left untouched.
QVariant SBJsonParser::objectWithString(const QString &json, Error *error)
{
    QVariant result = objectWithString(json);
    if (!result.isValid())
        storeLastError(error);
    return result;
}

QVariant SBJsonParser::objectWithString(const QByteArray &json)
{
    clearErrorTrace();
    if (json.isNull()) {
        addError(SBJsonNilInput, tr("Input was 'nil'"));
        return {};
    }
    return parse(json.constData(), json.constData() + json.size());
}

QVariant SBJsonParser::objectWithString(const QByteArray &json, Error *error)
{
    QVariant result = objectWithString(json);
    if (!result.isValid())
        storeLastError(error);
    return result;
}

QVariant SBJsonParser::parse(const char *begin, const char *end)
{
    // Failing scans return without leaving their containers, so the depth from an earlier parse is
    // cleared here.
    resetDepth();
    m_c = begin;
    m_end = end;
    QVariant value;
    if (!scanValue(value))
        return {};
    // Blanks after the value are allowed, but anything else is garbage. For example, "{} x" fails,
    // and so does "1 2", which is reported as garbage before the fragment test.
    m_c = skipBlanks(m_c, m_end);
    if (m_c != m_end) {
        addError(SBJsonGarbage, tr("Garbage after JSON"));
        return {};
    }
    // A top-level scalar such as 42 or "a" parses but is rejected as a fragment.
    if (!isContainer(value)) {
        addError(SBJsonFragment, tr("Valid fragment, but not JSON"));
        return {};
    }
    return value;
}

bool SBJsonParser::scanValue(QVariant &out)
{
    m_c = skipBlanks(m_c, m_end);
    if (m_c == m_end) {
        addError(SBJsonEndOfInput, tr("Unexpected end of string"));
        return false;
    }
    switch (*m_c) {
    case '{':
        ++m_c;
        return scanRestOfDictionary(out);
    case '[':
        ++m_c;
        return scanRestOfArray(out);
    case '"': {
        ++m_c;
        QString text;
        if (!scanRestOfString(text))
            return false;
        out = QVariant(std::move(text));
        return true;
    }
    case 't':
        return scanLiteral("true", QVariant(true), QT_TR_NOOP("Expected 'true'"), out);
    case 'f':
        return scanLiteral("false", QVariant(false), QT_TR_NOOP("Expected 'false'"), out);
    case 'n':
        return scanLiteral("null", jsonNull(), QT_TR_NOOP("Expected 'null'"), out);
    // A leading plus gets its own malformed-number error, not the generic unrecognised-character
    // one.
    case '+':
        addError(SBJsonMalformedNumber, tr("Leading + disallowed in number"));
        return false;
    default:
        // A minus sign or a digit is exactly what scanJsonNumber expects at its start.
        if (*m_c == '-' || isDigit(*m_c))
            return scanNumber(out);
        addError(SBJsonParseError, tr("Unrecognised leading character"));
        return false;
    }
}

bool SBJsonParser::scanLiteral(const char *word, QVariant value, const char *message, QVariant &out)
{
    const auto length = qsizetype(std::strlen(word));
    // The bytes are compared only when enough remain, so "tru" at the end of input is a parse
    // error, not an end-of-input error. The message was marked with QT_TR_NOOP, and tr translates
    // it here.
    if (m_end - m_c < length || std::memcmp(m_c, word, size_t(length)) != 0) {
        addError(SBJsonParseError, tr(message));
        return false;
    }
    m_c += length;
    out = std::move(value);
    return true;
}

bool SBJsonParser::scanRestOfArray(QVariant &out)
{
    // The opening bracket has already been consumed when the depth limit is checked.
    if (!enterContainer())
        return false;
    QVariantList elements;
    for (;;) {
        m_c = skipBlanks(m_c, m_end);
        // Input that ends inside the array leaves the loop and gets the end-of-input error below.
        if (m_c == m_end)
            break;
        if (*m_c == ']') {
            ++m_c;
            leaveContainer();
            out = QVariant(std::move(elements));
            return true;
        }
        QVariant element;
        // The element's own error is already in the trace; this adds the array-level error on top
        // of it.
        if (!scanValue(element)) {
            addError(SBJsonParseError, tr("Expected value while parsing array"));
            return false;
        }
        elements.append(std::move(element));
        m_c = skipBlanks(m_c, m_end);
        if (m_c < m_end && *m_c == ',') {
            m_c = skipBlanks(m_c + 1, m_end);
            // A closing bracket straight after a comma, as in [1,], is a trailing-comma error.
            if (m_c < m_end && *m_c == ']') {
                addError(SBJsonTrailingComma, tr("Trailing comma disallowed in array"));
                return false;
            }
        }
    }
    addError(SBJsonEndOfInput, tr("End of input while parsing array"));
    return false;
}

bool SBJsonParser::scanRestOfDictionary(QVariant &out)
{
    if (!enterContainer())
        return false;
    // Built as a std::map and handed over whole: no detach test per member,
    // and keys and values are moved in.
    std::map<QString, QVariant> members;
    for (;;) {
        m_c = skipBlanks(m_c, m_end);
        if (m_c == m_end)
            break;
        if (*m_c == '}') {
            ++m_c;
            leaveContainer();
            out = QVariant(QVariantMap(std::move(members)));
            return true;
        }
        QString key;
        // The key must begin with a double quote, so {a:1} fails here.
        if (*m_c != '"') {
            addError(SBJsonParseError, tr("Object key string expected"));
            return false;
        }
        ++m_c;
        if (!scanKey(key)) {
            addError(SBJsonParseError, tr("Object key string expected"));
            return false;
        }
        m_c = skipBlanks(m_c, m_end);
        if (m_c == m_end || *m_c != ':') {
            addError(SBJsonParseError, tr("Expected ':' separating key and value"));
            return false;
        }
        ++m_c;
        QVariant value;
        if (!scanValue(value)) {
            // The message names the key, for example "Object value expected for key: id".
            addError(SBJsonParseError, tr("Object value expected for key: %1").arg(key));
            return false;
        }
        // A repeated key keeps the last value: {"a":1,"a":2} yields a = 2.
        members.insert_or_assign(std::move(key), std::move(value));
        m_c = skipBlanks(m_c, m_end);
        if (m_c < m_end && *m_c == ',') {
            m_c = skipBlanks(m_c + 1, m_end);
            // A closing brace straight after a comma, as in {"a":1,}, is a trailing-comma error.
            if (m_c < m_end && *m_c == '}') {
                addError(SBJsonTrailingComma, tr("Trailing comma disallowed in object"));
                return false;
            }
        }
    }
    addError(SBJsonEndOfInput, tr("End of input while parsing object"));
    return false;
}

bool SBJsonParser::scanRestOfString(QString &out)
{
    const char *start = m_c;
    // Fast path: when the first special byte is the closing quote, the body is converted in one
    // call with no copy. Otherwise stop is at a backslash, a control byte or the end of input.
    const char *stop = findStringSpecial(start, m_end);
    if (stop < m_end && *stop == '"') {
        out = QString::fromUtf8(start, stop - start);
        m_c = stop + 1;
        return true;
    }
    return scanEscapedString(start, stop, out);
}

bool SBJsonParser::scanKey(QString &out)
{
    const char *start = m_c;
    const char *stop = findStringSpecial(start, m_end);
    if (stop < m_end && *stop == '"') {
        // Unescaped keys go through the cache; keys with escapes take the scratch path and skip
        // the cache.
        out = m_keys.key(start, stop - start);
        m_c = stop + 1;
        return true;
    }
    return scanEscapedString(start, stop, out);
}

bool SBJsonParser::scanEscapedString(const char *runStart, const char *runEnd, QString &out)
{
    // The scratch starts with the plain run before the first special byte. It is a member, so its
    // capacity is reused across strings.
    m_scratch.assign(runStart, size_t(runEnd - runStart));
    m_c = runEnd;
    for (;;) {
        if (m_c == m_end) {
            addError(SBJsonEndOfInput, tr("Unexpected EOF while parsing string"));
            return false;
        }
        const auto byte = static_cast<unsigned char>(*m_c);
        if (byte == '"')
            break;
        // The cursor is always at a byte that findStringSpecial stopped on, so anything that is
        // neither a quote nor a control byte is a backslash. A raw newline, for example, reports
        // '0xa'.
        if (byte < 0x20) {
            addError(SBJsonControlCharacter,
                     tr("Unescaped control character '0x%1'").arg(uint(byte), 0, 16));
            return false;
        }
        ++m_c; // the backslash
        if (!scanEscape())
            return false;
        // After each escape, the next plain run is appended in one step.
        const char *stop = findStringSpecial(m_c, m_end);
        m_scratch.append(m_c, size_t(stop - m_c));
        m_c = stop;
    }
    // This skips the closing quote. The scratch holds UTF-8, so the string is converted once.
    ++m_c;
    out = QString::fromUtf8(m_scratch.data(), qsizetype(m_scratch.size()));
    return true;
}

bool SBJsonParser::scanEscape()
{
    if (m_c == m_end) {
        addError(SBJsonEndOfInput, tr("Unexpected EOF while parsing string"));
        return false;
    }
    const char escaped = *m_c++;
    switch (escaped) {
    case '"':
    case '\\':
    // "\/" yields a plain slash.
    case '/':
        m_scratch += escaped;
        return true;
    case 'b':
        m_scratch += '\b';
        return true;
    case 'f':
        m_scratch += '\f';
        return true;
    case 'n':
        m_scratch += '\n';
        return true;
    case 'r':
        m_scratch += '\r';
        return true;
    case 't':
        m_scratch += '\t';
        return true;
    case 'u': {
        char32_t code = 0;
        if (!scanUnicodeChar(code))
            return failUnlessEndOfInput(SBJsonBadUnicode, tr("Broken unicode character"));
        // The code point is stored as UTF-8 bytes so that the scratch stays a single UTF-8 buffer.
        appendUtf8(m_scratch, code);
        return true;
    }
    default:
        // For example, "\x" reports '0x78'.
        addError(SBJsonIllegalEscape,
                 tr("Illegal escape sequence '0x%1'")
                     .arg(uint(static_cast<unsigned char>(escaped)), 0, 16));
        return false;
    }
}

// The cursor is just past "\u". A high surrogate must be followed directly by
// a second escape holding its low half; the pair becomes one code point.
bool SBJsonParser::scanUnicodeChar(char32_t &code)
{
    char16_t high = 0;
    if (!scanHexQuad(high))
        return failUnlessEndOfInput(SBJsonBadUnicode, tr("Missing hex quad"));
    // A low half with no high half before it is rejected.
    if (high >= 0xdc00 && high <= 0xdfff) {
        addError(SBJsonBadUnicode, tr("Invalid high character in surrogate pair"));
        return false;
    }
    // Any unit outside the surrogate range is the code point itself.
    if (high < 0xd800 || high > 0xdbff) {
        code = high;
        return true;
    }
    char16_t low = 0;
    // When fewer than two bytes remain, an empty remainder or a lone backslash counts as end of
    // input.
    if (m_end - m_c < 2 && (m_c == m_end || m_c[0] == '\\')) {
        addError(SBJsonEndOfInput, tr("Unexpected EOF while parsing string"));
        return false;
    }
    if (m_c[0] != '\\' || m_c[1] != 'u') {
        addError(SBJsonBadUnicode, tr("Missing low character in surrogate pair"));
        return false;
    }
    m_c += 2;
    if (!scanHexQuad(low))
        return failUnlessEndOfInput(SBJsonBadUnicode,
                                    tr("Missing low character in surrogate pair"));
    if (low < 0xdc00 || low > 0xdfff) {
        addError(SBJsonBadUnicode, tr("Invalid low surrogate char"));
        return false;
    }
    code = 0x10000 + ((char32_t(high) - 0xd800) << 10) + (char32_t(low) - 0xdc00);
    return true;
}

bool SBJsonParser::scanHexQuad(char16_t &unit)
{
    unit = 0;
    // The loop step advances m_c, so after success it sits just past the fourth digit; on failure
    // it stays at the bad byte.
    for (int i = 0; i < 4; ++i, ++m_c) {
        if (m_c == m_end) {
            addError(SBJsonEndOfInput, tr("Unexpected EOF while parsing string"));
            return false;
        }
        const int digit = hexDigitValue(*m_c);
        if (digit < 0) {
            addError(SBJsonBadUnicode, tr("Missing hex digit in quad"));
            return false;
        }
        // Hex digits may be in either case; "00E9" gives 0xe9.
        unit = char16_t(unit * 16 + digit);
    }
    return true;
}

// An end of input inside an escape is reported as such alone; the escape
// layers only explain failures of the escape itself.
bool SBJsonParser::failUnlessEndOfInput(int code, const QString &message)
{
    if (errorTrace().isEmpty() || errorTrace().constLast().code() != SBJsonEndOfInput)
        addError(code, message);
    return false;
}

bool SBJsonParser::scanNumber(QVariant &out)
{
    // The scan stops at the first byte that cannot continue the number. In "[12x]", the 12 is read
    // here, and the scanner that called scanValue decides what to do with the x.
    JsonNumberScan number = scanJsonNumber(m_c, m_end);
    if (number.error) {
        // The messages from JsonNumber.cpp were only marked for translation; tr translates them
        // here.
        addError(SBJsonMalformedNumber, tr(number.error));
        return false;
    }
    m_c = number.end;
    out = std::move(number.value);
    return true;
}

} // namespace tavik
