/*
 * Turns a QVariant tree into JSON text. stringWithObject clears the error trace and nesting depth,
 * accepts only an object or array at the top, and hands off to appendValue. appendValue sorts each
 * value with kindOf, then recurses through appendArray and appendDictionary or writes a scalar
 * itself. All append functions write into one shared QString and return false at the first value
 * they cannot write, so the public call returns a null string. Nesting is counted through
 * enterContainer and leaveContainer, and appendIndent reads that depth when human-readable output
 * is on.
 */
#include "support/JSON/SBJsonWriter.h"

#include "platform/VariantKinds.h"

#include <QDebug>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace tavik {

namespace {

enum class Kind { Object, Array, String, Number, Bool, Null, Other };

// Picks the JSON kind a value is written as from its metatype id. Numbers land in the default
// branch: any type VariantKinds calls a number, and JsonDecimal. Everything else is Other, which
// makes appendValue fail.
Kind kindOf(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return Kind::Object;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return Kind::Array;
    case QMetaType::QString:
        return Kind::String;
    case QMetaType::Bool:
        return Kind::Bool;
    case QMetaType::Nullptr:
        return Kind::Null;
    default:
        return VariantKinds::isNumber(value.typeId())
                || value.metaType() == QMetaType::fromType<JsonDecimal>()
            ? Kind::Number
            : Kind::Other;
    }
}

// Renders a value through QDebug's stream operator, without blanks, only so an error message can
// name it.
QString describe(const QVariant &value)
{
    QString text;
    QDebug(&text).nospace() << value;
    return text;
}

// The escape of one UTF-16 unit, or nullptr for units written as they are.
const char *shortEscape(char16_t unit)
{
    switch (unit) {
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    case '\b':
        return "\\b";
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\f':
        return "\\f";
    case '\r':
        return "\\r";
    default:
        return nullptr;
    }
}

// Control characters below 0x20, the quote and the backslash are escaped. Every other unit is
// copied unchanged, including non-ASCII units and lone surrogates.
bool needsEscape(char16_t unit)
{
    return unit < 0x20 || unit == '"' || unit == '\\';
}

} // namespace

// Copies the text in runs rather than unit by unit: each run is one view from runStart up to the
// next unit that needs escaping. E.g. a"b gives the runs a and b around \", so the output is
// "a\"b".
void appendJsonString(const QString &text, QString &json)
{
    json += QLatin1Char('"');
    const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        if (!needsEscape(unit))
            continue;
        json.append(QStringView(units + runStart, i - runStart));
        if (const char *escape = shortEscape(unit))
            json += QLatin1String(escape);
        else
            json += QString::asprintf("\\u%04x", unsigned(unit));
        runStart = i + 1;
    }
    // Appends the tail after the last escape, or the whole text when nothing needed escaping.
    json.append(QStringView(units + runStart, size - runStart));
    json += QLatin1Char('"');
}

QString SBJsonWriter::stringWithObject(const QVariant &value)
{
    clearErrorTrace();
    resetDepth();
    const Kind kind = kindOf(value);
    // A bare scalar at the top level, such as a lone string or number, fails with SBJsonFragment.
    if (kind != Kind::Object && kind != Kind::Array) {
        addError(SBJsonFragment, tr("Not valid type for JSON"));
        return {};
    }
    QString json;
    if (!appendValue(value, json))
        return {};
    return json;
}

QString SBJsonWriter::stringWithObject(const QVariant &value, Error *error)
{
    // A null result marks failure; an empty object still yields {} and is not null.
    QString json = stringWithObject(value);
    if (json.isNull())
        storeLastError(error);
    return json;
}

bool SBJsonWriter::appendValue(const QVariant &value, QString &json)
{
    switch (kindOf(value)) {
    case Kind::Object:
        // A hash and a map feed the same template appendDictionary, each read as its own type.
        if (value.metaType().id() == QMetaType::QVariantHash)
            return appendDictionary(value.toHash(), json);
        return appendDictionary(value.toMap(), json);
    case Kind::Array:
        // toList also turns a QStringList into a list of string variants.
        return appendArray(value.toList(), json);
    case Kind::String:
        appendJsonString(value.toString(), json);
        return true;
    case Kind::Bool:
        json += value.toBool() ? QLatin1String("true") : QLatin1String("false");
        return true;
    case Kind::Null:
        json += QLatin1String("null");
        return true;
    case Kind::Number:
        return appendNumber(value, json);
    case Kind::Other:
        break;
    }
    // Reached only for Kind::Other; describe names the value in the message.
    addError(SBJsonUnsupportedValue,
             tr("JSON serialisation not supported for %1").arg(describe(value)));
    return false;
}

bool SBJsonWriter::appendNumber(const QVariant &value, QString &json)
{
    const int type = value.metaType().id();
    // Only float and double can hold NaN or infinity, which JSON has no text for, so only they are
    // checked here.
    if (type == QMetaType::Double || type == QMetaType::Float) {
        const double number = value.toDouble();
        if (std::isnan(number)) {
            addError(SBJsonUnsupportedValue, tr("NaN is not a valid number in JSON"));
            return false;
        }
        if (std::isinf(number)) {
            addError(SBJsonUnsupportedValue, tr("Infinity is not a valid number in JSON"));
            return false;
        }
        // The shortest text that reads back as the same double.
        json += QString::number(number, 'g', QLocale::FloatingPointShortest);
    } else if (type == QMetaType::ULongLong || type == QMetaType::ULong) {
        // Unsigned 64-bit values go through toULongLong so that values above the signed maximum,
        // e.g. 2^64-1, do not turn negative. Every other integer type falls through to toLongLong
        // below.
        json += QString::number(value.toULongLong());
    } else if (type == QMetaType::fromType<JsonDecimal>().id()) {
        // JsonDecimal is written as its own toString text.
        json += value.value<JsonDecimal>().toString();
    } else {
        json += QString::number(value.toLongLong());
    }
    return true;
}

bool SBJsonWriter::appendArray(const QVariantList &elements, QString &json)
{
    if (!enterContainer())
        return false;
    json += QLatin1Char('[');
    bool first = true;
    for (const QVariant &element : elements) {
        // The comma comes before the indent, so in human-readable output each element starts on a
        // new line after the previous element's comma.
        if (!first)
            json += QLatin1Char(',');
        first = false;
        appendIndent(json);
        if (!appendValue(element, json))
            return false;
    }
    // Depth is restored before the closing indent, so the bracket sits at the enclosing level's
    // indent. An empty array gets no newline and stays [].
    leaveContainer();
    if (!elements.isEmpty())
        appendIndent(json);
    json += QLatin1Char(']');
    return true;
}

template<typename Map> bool SBJsonWriter::appendDictionary(const Map &members, QString &json)
{
    if (!enterContainer())
        return false;
    // Keys are collected first so that sorting and the later value(key) lookup work the same for
    // both map types.
    QStringList keys = members.keys();
    if (m_sortKeys)
        std::sort(keys.begin(), keys.end());
    json += QLatin1Char('{');
    bool first = true;
    for (const QString &key : std::as_const(keys)) {
        if (!first)
            json += QLatin1Char(',');
        first = false;
        appendIndent(json);
        appendJsonString(key, json);
        json += m_humanReadable ? QLatin1String(" : ") : QLatin1String(":");
        // A failing nested value adds a second error naming the key. The trace then reads from the
        // innermost failure outward through each enclosing key.
        if (!appendValue(members.value(key), json)) {
            addError(SBJsonUnsupportedValue, tr("Unsupported value for key %1 in object").arg(key));
            return false;
        }
    }
    leaveContainer();
    if (!keys.isEmpty())
        appendIndent(json);
    json += QLatin1Char('}');
    return true;
}

void SBJsonWriter::appendIndent(QString &json) const
{
    if (!m_humanReadable)
        return;
    json += QLatin1Char('\n');
    // Two blanks per level of the current depth, e.g. six blanks at depth 3.
    json += QString(qsizetype(depth()) * 2, QLatin1Char(' '));
}

} // namespace tavik
