/*
 * Turns a QVariant tree into property-list XML through a QXmlStreamWriter that writes straight
 * into the caller's array. writeDocument() wraps one writeValue() call in the declaration, DTD
 * line and plist element. writeValue() first asks VariantKinds whether the value is a number, then
 * dispatches by type to writeDict, writeArray, writeDate or a leaf element, each child one level
 * deeper. A false anywhere ends the walk at once with elements left open, so the array is usable
 * only when writeDocument() answers true.
 */
#include "platform/PropertyListWriter.h"

#include "platform/PropertyList.h"
#include "platform/VariantKinds.h"

#include <cmath>
#include <optional>

namespace tavik {

PropertyListWriter::PropertyListWriter(QByteArray *output)
    : m_xml(output)
{
    m_xml.setAutoFormatting(true);
    m_xml.setAutoFormattingIndent(-1); // one tab per level
}

bool PropertyListWriter::writeDocument(const QVariant &value)
{
    m_xml.writeStartDocument();
    m_xml.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                  "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    m_xml.writeStartElement(QStringLiteral("plist"));
    m_xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    const bool written = writeValue(value, 1);
    m_xml.writeEndElement();
    m_xml.writeEndDocument();
    // The stream writer flags characters that XML 1.0 cannot carry (control
    // characters, lone surrogates); such a file could not be read back.
    return written && !m_xml.hasError();
}

bool PropertyListWriter::writeValue(const QVariant &value, int depth)
{
    if (depth > PropertyList::MaximumDepth)
        return false;
    // Any type VariantKinds counts as a number is written here; the rest fall through to the
    // switch by type below.
    switch (VariantKinds::numberKind(value.typeId())) {
    case VariantKinds::NumberKind::Integer: {
        // The format's integers are signed 64-bit.
        const std::optional<qint64> number = VariantKinds::exactInteger(value);
        // A value exactInteger cannot give as a qint64 fails the whole document rather than being
        // written some other way.
        if (!number)
            return false;
        m_xml.writeTextElement(QStringLiteral("integer"), QString::number(*number));
        return true;
    }
    case VariantKinds::NumberKind::Real:
        m_xml.writeTextElement(QStringLiteral("real"), realText(value.toDouble()));
        return true;
    case VariantKinds::NumberKind::NotANumber:
        break;
    }

    switch (value.typeId()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        // toMap() gives a QVariantMap for a hash as well, so its entries also come out sorted by
        // key.
        return writeDict(value.toMap(), depth);
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return writeArray(value.toList(), depth);
    case QMetaType::QString:
        writeTextElement(QStringLiteral("string"), value.toString());
        return true;
    case QMetaType::Bool:
        // An empty element, the only form the reader accepts for a boolean.
        m_xml.writeEmptyElement(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        return true;
    case QMetaType::QDateTime:
        return writeDate(value.toDateTime());
    case QMetaType::QByteArray:
        m_xml.writeTextElement(QStringLiteral("data"),
                               QString::fromLatin1(value.toByteArray().toBase64()));
        return true;
    default:
        return false;
    }
}

bool PropertyListWriter::writeDict(const QVariantMap &map, int depth)
{
    m_xml.writeStartElement(QStringLiteral("dict"));
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        writeTextElement(QStringLiteral("key"), it.key());
        // A failed child returns at once with the dict still open; the caller throws the whole
        // output away.
        if (!writeValue(it.value(), depth + 1))
            return false;
    }
    m_xml.writeEndElement();
    return true;
}

bool PropertyListWriter::writeArray(const QVariantList &list, int depth)
{
    m_xml.writeStartElement(QStringLiteral("array"));
    for (const QVariant &element : list) {
        if (!writeValue(element, depth + 1))
            return false;
    }
    m_xml.writeEndElement();
    return true;
}

// The reader accepts exactly this form, so a date it could not read back is
// refused here instead.
bool PropertyListWriter::writeDate(const QDateTime &date)
{
    const QDateTime utc = date.toUTC();
    // The date pattern has four-digit years, so only years 1 to 9999 pass: a date in year 10000
    // returns false and fails the document.
    if (!utc.isValid() || utc.date().year() < 1 || utc.date().year() > 9999)
        return false;
    m_xml.writeTextElement(QStringLiteral("date"),
                           utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
    return true;
}

// A raw carriage return would come back as a line feed (XML normalises line
// ends), so it is written as a character reference.
void PropertyListWriter::writeTextElement(const QString &name, const QString &text)
{
    m_xml.writeStartElement(name);
    // "a\rb" splits into "a" and "b" and is written as a&#13;b; a text ending in \r leaves an
    // empty last piece, so the reference is still written.
    const QStringList pieces = text.split(QLatin1Char('\r'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            m_xml.writeEntityReference(QStringLiteral("#13"));
        m_xml.writeCharacters(pieces.at(i));
    }
    m_xml.writeEndElement();
}

QString PropertyListWriter::realText(double number)
{
    // These spellings are among those realValue() in the reader accepts.
    if (std::isnan(number))
        return QStringLiteral("nan");
    if (std::isinf(number))
        return number > 0 ? QStringLiteral("+infinity") : QStringLiteral("-infinity");
    // The shortest text that reads back as the same double, so 0.1 is written as "0.1".
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

} // namespace tavik
