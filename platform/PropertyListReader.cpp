#include "platform/PropertyListReader.h"

#include "platform/PropertyList.h"

#include <QDateTime>
#include <limits>

namespace tavik {

namespace {

std::optional<QVariant> integerValue(const QString &text)
{
    bool ok = false;
    const qint64 number = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<QVariant>(number) : std::nullopt;
}

std::optional<QVariant> realValue(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QString lower = trimmed.toLower();
    if (lower == QLatin1String("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (lower == QLatin1String("+infinity") || lower == QLatin1String("infinity")
        || lower == QLatin1String("+inf") || lower == QLatin1String("inf"))
        return std::numeric_limits<double>::infinity();
    if (lower == QLatin1String("-infinity") || lower == QLatin1String("-inf"))
        return -std::numeric_limits<double>::infinity();
    bool ok = false;
    const double number = trimmed.toDouble(&ok);
    return ok ? std::optional<QVariant>(number) : std::nullopt;
}

// Only the one form the writer uses: "yyyy-MM-ddTHH:mm:ssZ", always UTC. The
// looser ISO forms would read a date without "Z" as local time.
std::optional<QVariant> dateValue(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() != 20 || !trimmed.endsWith(QLatin1Char('Z')))
        return std::nullopt;
    QDateTime date = QDateTime::fromString(trimmed, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    if (!date.isValid())
        return std::nullopt;
    date.setTimeSpec(Qt::UTC);
    return date;
}

std::optional<QVariant> dataValue(const QString &text)
{
    QByteArray base64 = text.toLatin1();
    base64.replace(' ', "").replace('\t', "").replace('\n', "").replace('\r', "");
    const QByteArray::FromBase64Result decoded
        = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? std::optional<QVariant>(decoded.decoded) : std::nullopt;
}

} // namespace

PropertyListReader::PropertyListReader(const QByteArray &document)
    : m_xml(document)
{ }

std::optional<QVariant> PropertyListReader::read()
{
    // Prolog: the declaration, a document type, comments, up to <plist>.
    for (;;) {
        const QXmlStreamReader::TokenType token = m_xml.readNext();
        if (token == QXmlStreamReader::StartDocument || token == QXmlStreamReader::Comment
            || token == QXmlStreamReader::ProcessingInstruction)
            continue;
        if (token == QXmlStreamReader::DTD && acceptDocumentType())
            continue;
        if (token == QXmlStreamReader::Characters && m_xml.isWhitespace())
            continue;
        if (token == QXmlStreamReader::StartElement && m_xml.name() == QLatin1String("plist"))
            break;
        return std::nullopt;
    }

    if (nextSignificant() != QXmlStreamReader::StartElement)
        return std::nullopt;
    std::optional<QVariant> value = readValue(1);
    if (!value || nextSignificant() != QXmlStreamReader::EndElement)
        return std::nullopt;
    // Only comments and blanks may follow </plist>; nextSignificant() skips
    // those and answers EndDocument, or the reader's error.
    if (nextSignificant() != QXmlStreamReader::EndDocument || m_xml.hasError())
        return std::nullopt;
    return value;
}

// A property list needs no definitions of its own. Entity declarations are
// how a document expands itself a billion-fold or pulls in local files, so
// any internal subset is refused. The external DTD the usual header names is
// never fetched.
bool PropertyListReader::acceptDocumentType() const
{
    return m_xml.entityDeclarations().isEmpty() && m_xml.notationDeclarations().isEmpty()
        && !m_xml.text().contains(QLatin1Char('['));
}

// The next token that carries structure: comments, processing instructions
// and blanks between elements are skipped. Text, an unresolved entity or a
// parse error come back as they are, for the caller to refuse.
QXmlStreamReader::TokenType PropertyListReader::nextSignificant()
{
    for (;;) {
        const QXmlStreamReader::TokenType token = m_xml.readNext();
        if (token == QXmlStreamReader::Comment || token == QXmlStreamReader::ProcessingInstruction)
            continue;
        if (token == QXmlStreamReader::Characters && m_xml.isWhitespace())
            continue;
        return token;
    }
}

// At the start element of a value; consumes through its end element.
std::optional<QVariant> PropertyListReader::readValue(int depth)
{
    if (depth > PropertyList::MaximumDepth)
        return std::nullopt;
    const QStringView name = m_xml.name();
    if (name == QLatin1String("dict"))
        return readDict(depth);
    if (name == QLatin1String("array"))
        return readArray(depth);

    const bool isTrue = name == QLatin1String("true");
    const bool isFalse = name == QLatin1String("false");
    const QString element = name.toString();
    const std::optional<QString> text = readText();
    if (!text)
        return std::nullopt;
    if (isTrue || isFalse)
        return text->isEmpty() ? std::optional<QVariant>(isTrue) : std::nullopt;
    if (element == QLatin1String("string"))
        return QVariant(text->isNull() ? QStringLiteral("") : *text);
    if (element == QLatin1String("integer"))
        return integerValue(*text);
    if (element == QLatin1String("real"))
        return realValue(*text);
    if (element == QLatin1String("date"))
        return dateValue(*text);
    if (element == QLatin1String("data"))
        return dataValue(*text);
    return std::nullopt;
}

std::optional<QVariant> PropertyListReader::readDict(int depth)
{
    QVariantMap map;
    for (;;) {
        const QXmlStreamReader::TokenType token = nextSignificant();
        if (token == QXmlStreamReader::EndElement)
            return map;
        if (token != QXmlStreamReader::StartElement || m_xml.name() != QLatin1String("key"))
            return std::nullopt;
        const std::optional<QString> key = readText();
        // A key must be followed by its value, not by the end of the dict.
        if (!key || nextSignificant() != QXmlStreamReader::StartElement)
            return std::nullopt;
        std::optional<QVariant> value = readValue(depth + 1);
        if (!value)
            return std::nullopt;
        map.insert(*key, *value);
    }
}

std::optional<QVariant> PropertyListReader::readArray(int depth)
{
    QVariantList list;
    for (;;) {
        const QXmlStreamReader::TokenType token = nextSignificant();
        if (token == QXmlStreamReader::EndElement)
            return list;
        if (token != QXmlStreamReader::StartElement)
            return std::nullopt;
        std::optional<QVariant> value = readValue(depth + 1);
        if (!value)
            return std::nullopt;
        list.append(*value);
    }
}

// The text of a leaf element, CDATA and character references included; a
// child element or an entity that was not expanded is refused.
std::optional<QString> PropertyListReader::readText()
{
    QString text;
    for (;;) {
        switch (m_xml.readNext()) {
        case QXmlStreamReader::Characters:
            text += m_xml.text();
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            break;
        case QXmlStreamReader::EndElement:
            return text;
        default:
            return std::nullopt;
        }
    }
}

} // namespace tavik
