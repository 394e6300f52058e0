/*
 * Builds the XML as UTF-8 text in m_text, and opens each element with an optional escaped name
 * attribute. m_open is a stack of the object and list elements not yet closed, so end() closes the
 * innermost one and finish() closes them all, inside out.
 */
#include "tools/XmlObjectWriter.h"

namespace tavik {

QString xmlEscaped(const QString &text)
{
    // toHtmlEscaped covers &, <, > and the double quote; the apostrophe is added here.
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    return escaped;
}

void XmlObjectWriter::open(const char *element, const QString &name)
{
    m_text += '<';
    m_text += element;
    if (!name.isEmpty())
        m_text += " name=\"" + xmlEscaped(name).toUtf8() + '"';
    m_text += '>';
}

XmlObjectWriter &XmlObjectWriter::beginObject(const QString &name)
{
    open("object", name);
    m_open.append("object");
    return *this;
}

XmlObjectWriter &XmlObjectWriter::beginList(const QString &name)
{
    open("list", name);
    m_open.append("list");
    return *this;
}

XmlObjectWriter &XmlObjectWriter::end()
{
    // An end() with nothing open adds nothing, so extra calls are ignored.
    if (!m_open.isEmpty())
        m_text += "</" + m_open.takeLast() + '>';
    return *this;
}

XmlObjectWriter &XmlObjectWriter::string(const QString &name, const QString &value)
{
    open("string", name);
    m_text += xmlEscaped(value).toUtf8() + "</string>";
    return *this;
}

XmlObjectWriter &XmlObjectWriter::number(const QString &name, qint64 value)
{
    open("number", name);
    m_text += QByteArray::number(value) + "</number>";
    return *this;
}

XmlObjectWriter &XmlObjectWriter::boolean(const QString &name, bool value)
{
    open("boolean", name);
    m_text += QByteArray(value ? "true" : "false") + "</boolean>";
    return *this;
}

QByteArray XmlObjectWriter::finish()
{
    while (!m_open.isEmpty())
        end();
    return m_text;
}

} // namespace tavik
