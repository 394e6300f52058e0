#include "sync/JsonRows.h"

#include "data/store/Utf8Text.h"

namespace tavik {

void JsonRows::separate()
{
    if (m_inRow) {
        if (!m_rowEmpty)
            m_json += ',';
        m_rowEmpty = false;
    } else if (!m_json.isEmpty()) {
        m_json += ',';
    }
}

void JsonRows::beginRow()
{
    if (m_inRow)
        m_json += ']';
    if (!m_json.isEmpty())
        m_json += ',';
    m_json += '[';
    m_inRow = true;
    m_rowEmpty = true;
}

void JsonRows::add(qint64 number)
{
    separate();
    m_json += QByteArray::number(number);
}

void JsonRows::add(bool value)
{
    separate();
    m_json += value ? "true" : "false";
}

void JsonRows::add(QStringView text)
{
    separate();
    // A null text is bound as NULL, as a null QString would be.
    if (text.isNull()) {
        m_json += "null";
        return;
    }
    m_json += '"';
    for (const char c : text.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            m_json += '\\';
            m_json += c;
        } else if (byte < 0x20) {
            static const char hex[] = "0123456789abcdef";
            const char escape[] = { '\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xf] };
            m_json.append(escape, sizeof escape);
        } else {
            m_json += c;
        }
    }
    m_json += '"';
}

QVariant JsonRows::parameter() const
{
    return QVariant::fromValue(Utf8Text { QByteArray("[") + m_json + (m_inRow ? "]]" : "]") });
}

QVariant JsonRows::ofStrings(const QStringList &texts)
{
    JsonRows rows;
    for (const QString &text : texts)
        rows.add(QStringView(text));
    return rows.parameter();
}

} // namespace tavik
