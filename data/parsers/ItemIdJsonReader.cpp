#include "data/parsers/ItemIdJsonReader.h"

#include "support/JSON/JsonBytes.h"
#include "support/JSON/JsonNumber.h"
#include "support/JSON/SBJsonParser.h"

#include <QByteArrayView>

namespace tavik {

namespace {

using namespace jsonbytes;

// A cursor over the reply. Scalars are turned into text only where a record
// keeps them; everything else is only checked, so that a reply the general
// reader refuses is refused here too.
class IdListScanner
{
public:
    IdListScanner(const char *begin, const char *end)
        : m_c(begin)
        , m_end(end)
    { }

    bool reply(QList<ItemIdRecord> &records)
    {
        m_c = skipBlanks(m_c, m_end);
        if (m_c == m_end || *m_c != '{')
            return false;
        ++m_c;
        const bool read = object([&](QByteArrayView key) {
            if (key != "itemRefs")
                return value(nullptr);
            records.clear();
            if (!opens('['))
                return value(nullptr);
            return array([&] { return ref(records); });
        });
        return read && skipBlanks(m_c, m_end) == m_end;
    }

private:
    // Past the blanks; true (and past it) when the next byte is `bracket`.
    bool opens(char bracket)
    {
        m_c = skipBlanks(m_c, m_end);
        if (m_c == m_end || *m_c != bracket)
            return false;
        ++m_c;
        return true;
    }

    bool ref(QList<ItemIdRecord> &records)
    {
        ItemIdRecord record { QStringLiteral(""), QStringLiteral(""), QStringLiteral("") };
        const bool read = !opens('{') ? value(nullptr) : object([&](QByteArrayView key) {
            if (key == "id")
                return value(&record.genericID);
            if (key == "timestampUsec")
                return value(&record.timestamp);
            if (key != "directStreamIds")
                return value(nullptr);
            record.directStreamId = QStringLiteral("");
            if (!opens('['))
                return value(nullptr);
            return array([&] { return value(&record.directStreamId, Repeats::Often); });
        });
        records.append(std::move(record));
        return read;
    }

    // Whether a string value is likely the one before it: thousands of
    // refs name a few hundred streams, and equal texts share one copy.
    enum class Repeats { Rarely, Often };

    // Any value; `text` (when asked) becomes what `jsonText` gives for it.
    bool value(QString *text, Repeats repeats = Repeats::Rarely)
    {
        if (text)
            *text = QStringLiteral("");
        m_c = skipBlanks(m_c, m_end);
        if (m_c == m_end)
            return false;
        switch (*m_c) {
        case '{':
            ++m_c;
            return object([this](QByteArrayView) { return value(nullptr); });
        case '[':
            ++m_c;
            return array([this] { return value(nullptr); });
        case '"':
            ++m_c;
            return repeats == Repeats::Often && text ? repeatedString(text) : string(text);
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            break;
        }
        if (*m_c != '-' && (*m_c < '0' || *m_c > '9'))
            return false;
        const JsonNumberScan number = scanJsonNumber(m_c, m_end);
        if (number.error)
            return false;
        m_c = number.end;
        if (text && number.value.typeId() == QMetaType::LongLong)
            *text = QString::number(number.value.toLongLong());
        return true;
    }

    bool literal(QByteArrayView word)
    {
        if (QByteArrayView(m_c, m_end - m_c).startsWith(word)) {
            m_c += word.size();
            return true;
        }
        return false;
    }

    template<typename OnMember> bool object(OnMember onMember)
    {
        if (!enter())
            return false;
        QByteArray decodedKey;
        for (;;) {
            m_c = skipBlanks(m_c, m_end);
            if (m_c == m_end)
                return false;
            if (*m_c == '}') {
                ++m_c;
                --m_depth;
                return true;
            }
            if (*m_c != '"')
                return false;
            ++m_c;
            QByteArrayView key;
            const char *start = m_c;
            const char *stop = findStringSpecial(start, m_end);
            if (stop < m_end && *stop == '"') {
                key = QByteArrayView(start, stop - start);
                m_c = stop + 1;
            } else {
                QString text;
                if (!escapedString(&text))
                    return false;
                decodedKey = text.toUtf8();
                key = decodedKey;
            }
            m_c = skipBlanks(m_c, m_end);
            if (m_c == m_end || *m_c != ':')
                return false;
            ++m_c;
            if (!onMember(key))
                return false;
            if (!separator('}'))
                return false;
        }
    }

    template<typename OnElement> bool array(OnElement onElement)
    {
        if (!enter())
            return false;
        for (;;) {
            m_c = skipBlanks(m_c, m_end);
            if (m_c == m_end)
                return false;
            if (*m_c == ']') {
                ++m_c;
                --m_depth;
                return true;
            }
            if (!onElement() || !separator(']'))
                return false;
        }
    }

    // The comma between members or elements is taken when present, not
    // demanded; one before the closing bracket is refused.
    bool separator(char closing)
    {
        m_c = skipBlanks(m_c, m_end);
        if (m_c < m_end && *m_c == ',') {
            m_c = skipBlanks(m_c + 1, m_end);
            if (m_c < m_end && *m_c == closing)
                return false;
        }
        return true;
    }

    bool enter() { return ++m_depth <= SBJsonBase::DefaultMaxDepth; }

    // The cursor is past the opening quote.
    bool string(QString *text)
    {
        const char *start = m_c;
        const char *stop = findStringSpecial(start, m_end);
        if (stop < m_end && *stop == '"') {
            if (text)
                *text = QString::fromUtf8(start, stop - start);
            m_c = stop + 1;
            return true;
        }
        return escapedString(text);
    }

    // As `string`, reusing the text of the last plain string read here when
    // its bytes are the same.
    bool repeatedString(QString *text)
    {
        const char *start = m_c;
        const char *stop = findStringSpecial(start, m_end);
        if (stop == m_end || *stop != '"')
            return escapedString(text);
        const QByteArrayView bytes(start, stop - start);
        if (m_lastRepeated.isNull() || bytes != m_lastRepeatedBytes) {
            m_lastRepeated = QString::fromUtf8(bytes);
            m_lastRepeatedBytes = bytes;
        }
        *text = m_lastRepeated;
        m_c = stop + 1;
        return true;
    }

    // A string with escapes (rare in id lists) is found by its closing quote
    // and decoded by the general reader, so escapes mean the same in both.
    bool escapedString(QString *text)
    {
        const char *open = m_c - 1;
        const char *p = findStringSpecial(m_c, m_end);
        for (;;) {
            if (p == m_end)
                return false;
            if (*p == '"')
                break;
            if (static_cast<unsigned char>(*p) < 0x20 || m_end - p < 2)
                return false;
            p = findStringSpecial(p + 2, m_end);
        }
        QByteArray quoted;
        quoted.reserve(p - open + 3);
        quoted.append('[').append(open, p - open + 1).append(']');
        SBJsonParser parser;
        const QVariant decoded = parser.objectWithString(quoted);
        if (!decoded.isValid())
            return false;
        if (text)
            *text = decoded.toList().constFirst().toString();
        m_c = p + 1;
        return true;
    }

    const char *m_c;
    const char *m_end;
    unsigned m_depth = 0;
    QByteArrayView m_lastRepeatedBytes;
    QString m_lastRepeated;
};

} // namespace

QList<ItemIdRecord> ItemIdJsonReader::read(const QByteArray &utf8)
{
    return readWhole(utf8).value_or(QList<ItemIdRecord>());
}

std::optional<QList<ItemIdRecord>> ItemIdJsonReader::readWhole(const QByteArray &utf8)
{
    QList<ItemIdRecord> records;
    IdListScanner scanner(utf8.constData(), utf8.constData() + utf8.size());
    if (!scanner.reply(records))
        return std::nullopt;
    return records;
}

} // namespace tavik
