#include "sync/JsonList.h"

#include "data/store/Utf8Text.h"

namespace tavik {

namespace {

void appendEscaped(QByteArray &json, char c)
{
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\') {
        json += '\\';
        json += c;
    } else if (byte < 0x20) {
        static const char hex[] = "0123456789abcdef";
        const char escape[] = { '\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xf] };
        json.append(escape, sizeof escape);
    } else {
        json += c;
    }
}

} // namespace

void JsonList::add(qint64 number)
{
    if (!m_json.isEmpty())
        m_json += ',';
    m_json += QByteArray::number(number);
}

void JsonList::add(QStringView text)
{
    if (!m_json.isEmpty())
        m_json += ',';
    if (text.isNull()) {
        m_json += "null";
        return;
    }
    m_json += '"';
    // Ids are ASCII: they are copied as they stand, without a UTF-8 copy
    // of their own.
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        for (const QChar c : text)
            appendEscaped(m_json, char(c.unicode()));
    } else {
        for (const char c : text.toUtf8())
            appendEscaped(m_json, c);
    }
    m_json += '"';
}

QVariant JsonList::parameter() const
{
    return QVariant::fromValue(Utf8Text { '[' + m_json + ']' });
}

QVariant JsonList::ofStrings(const QStringList &texts)
{
    JsonList list;
    list.m_json.reserve(texts.size() * 52);
    for (const QString &text : texts)
        list.add(QStringView(text));
    return list.parameter();
}

} // namespace tavik
