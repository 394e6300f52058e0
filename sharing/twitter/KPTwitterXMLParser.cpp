/*
 * Turns an XML reply of the API into a list of maps, one per top-level object. parse feeds the
 * start, end and text events of a QXmlStreamReader to a ParseState. The state opens a map for each
 * top-level element named by the Variant (or for the first element when the variant names none)
 * and collects the text of child elements as strings. It gathers each of the variant's nested
 * elements into one sub-map, and converts booleans, created_at dates and the listed integer fields
 * when their element closes. Each finished top-level map is tagged with the request type;
 * variantForResponseType picks the variant for a response type, and a stream error discards every
 * object.
 */
#include "sharing/twitter/KPTwitterXMLParser.h"

#include "sharing/twitter/KPTwitterTypes.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <QXmlStreamReader>

namespace tavik {

namespace {

// Added to each top-level map when it closes, unless the reply itself had an element of this name.
const QString SourceKey = QStringLiteral("source_api_request_type");

bool isBooleanElement(QStringView name)
{
    // These elements become true only for the exact text "true"; any other text, "True" included,
    // becomes false.
    return name == u"protected" || name == u"truncated" || name == u"following";
}

// The state of one parse. At most two dictionaries are open at a time: the
// last top-level object and, inside it, one nested dictionary.
class ParseState
{
public:
    // Keeps a reference to the variant, so the variant must outlive the state; parse holds both
    // for the length of one call.
    ParseState(const KPTwitterXMLParser::Variant &variant, qint32 requestType)
        : m_variant(variant)
        , m_requestType(requestType)
    { }

    void elementStarted(const QString &name)
    {
        // Any text of the parent gathered so far is stored under the parent before its child
        // begins.
        flushText();
        m_lastOpened = name;
        // With no top-level name, only the document's first element opens an object, so the whole
        // reply becomes one map. Otherwise each element of that name opens a new map, and the
        // enclosing root, at depth 0, is dropped.
        const bool opensTop
            = m_variant.topLevel.isEmpty() ? m_objects.isEmpty() : name == m_variant.topLevel;
        if (opensTop) {
            // A nested map still open is stored into the previous object before the new one
            // starts.
            closeNested();
            m_objects.append(QVariantMap());
            m_depth = 1;
            m_topName = name;
        } else if (m_depth == 1 && m_variant.nested.contains(name)) {
            m_nested = QVariantMap();
            m_nestedName = name;
            m_depth = 2;
        } else if (QVariantMap *node = currentNode()) {
            // Inserting an empty string first makes an empty element appear as an empty value
            // rather than a missing key.
            node->insert(name, QString());
            m_collecting = true;
        }
    }

    void characters(QStringView text)
    {
        // Text outside a field, such as whitespace between objects, arrives while nothing is being
        // collected and is dropped.
        if (m_collecting)
            m_text += text;
    }

    void elementEnded(const QString &name)
    {
        flushText();
        m_lastOpened.clear();
        // The closing element's text is converted in the map that holds it, before any nested map
        // is folded in.
        if (QVariantMap *node = currentNode())
            convertValue(*node, name);
        if (m_depth == 2 && name == m_nestedName) {
            closeNested();
        } else if (m_depth >= 1 && name == m_topName) {
            closeNested();
            QVariantMap &top = m_objects.last();
            if (!top.contains(SourceKey))
                top.insert(SourceKey, m_requestType);
            m_depth = 0;
        }
    }

    QVariantList objects() const
    {
        QVariantList list;
        list.reserve(m_objects.size());
        for (const QVariantMap &object : m_objects)
            list.append(object);
        return list;
    }

private:
    QVariantMap *currentNode()
    {
        // Depth 0 means outside any object; elements there have no map and are skipped.
        if (m_depth == 2)
            return &m_nested;
        if (m_depth == 1)
            return &m_objects.last();
        return nullptr;
    }

    // Text is gathered apart and stored once, so a reply delivered in many
    // small pieces costs no more than one in a single piece.
    void flushText()
    {
        if (!m_collecting)
            return;
        m_collecting = false;
        if (QVariantMap *node = currentNode())
            node->insert(m_lastOpened, m_text);
        m_text.clear();
    }

    void closeNested()
    {
        if (m_depth != 2)
            return;
        // A second nested element of the same name in one object replaces the first.
        m_objects.last().insert(m_nestedName, m_nested);
        m_nested.clear();
        m_depth = 1;
    }

    void convertValue(QVariantMap &node, const QString &name)
    {
        const auto found = node.find(name);
        // Only a value still held as a string is converted, so a nested map or an already
        // converted value is left alone.
        if (found == node.end() || found->typeId() != QMetaType::QString)
            return;
        const QString text = found->toString();
        if (isBooleanElement(name)) {
            *found = (text == u"true");
        } else if (name == u"created_at") {
            const QDateTime date = KPTwitterXMLParser::dateFromTwitterText(text);
            // A date that cannot be read stays as its original text.
            if (date.isValid())
                *found = date;
        } else if (m_variant.integers.contains(name)) {
            bool ok = false;
            // Whitespace around the digits is allowed, so " 150 " becomes 150; text that is not a
            // number stays a string.
            const qint64 number = text.trimmed().toLongLong(&ok);
            if (ok)
                *found = number;
        }
    }

    const KPTwitterXMLParser::Variant &m_variant;
    const qint32 m_requestType;
    QList<QVariantMap> m_objects;
    QVariantMap m_nested;
    QString m_topName;
    QString m_nestedName;
    int m_depth = 0;
    QString m_lastOpened;
    QString m_text;
    bool m_collecting = false;
};

} // namespace

const KPTwitterXMLParser::Variant &KPTwitterXMLParser::statuses()
{
    // Statuses, each with its author in a nested user map.
    static const Variant variant { QStringLiteral("status"), { QStringLiteral("user") }, {} };
    return variant;
}

const KPTwitterXMLParser::Variant &KPTwitterXMLParser::users()
{
    // Users, each with its latest status nested.
    static const Variant variant { QStringLiteral("user"), { QStringLiteral("status") }, {} };
    return variant;
}

const KPTwitterXMLParser::Variant &KPTwitterXMLParser::messages()
{
    static const Variant variant { QStringLiteral("direct_message"),
                                   { QStringLiteral("sender"), QStringLiteral("recipient") },
                                   {} };
    return variant;
}

const KPTwitterXMLParser::Variant &KPTwitterXMLParser::misc()
{
    // No top-level name, so the whole reply is one map; only remaining_hits is read as a number.
    static const Variant variant { QString(), {}, { QStringLiteral("remaining_hits") } };
    return variant;
}

std::optional<KPTwitterXMLParser::Variant>
KPTwitterXMLParser::variantForResponseType(qint32 responseType)
{
    // Plural and singular replies share a variant, so a single object arrives as a one-element
    // list.
    switch (responseType) {
    case KPTwitterResponseType::Statuses:
    case KPTwitterResponseType::Status:
        return statuses();
    case KPTwitterResponseType::Users:
    case KPTwitterResponseType::User:
        return users();
    case KPTwitterResponseType::DirectMessages:
    case KPTwitterResponseType::DirectMessage:
        return messages();
    case KPTwitterResponseType::Miscellaneous:
        return misc();
    default:
        // Generic, Image and unknown types have no variant, and nullopt is returned for them.
        return std::nullopt;
    }
}

KPTwitterXMLParser::Result KPTwitterXMLParser::parse(const QByteArray &xml, const Variant &variant,
                                                     qint32 requestType)
{
    QXmlStreamReader reader(xml);
    // Names are taken as written, prefixes included; nothing outside the
    // reply is ever loaded.
    reader.setNamespaceProcessing(false);
    ParseState state(variant, requestType);
    // After a stream error, QXmlStreamReader reports atEnd, so the loop stops at the first
    // malformed spot.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            state.elementStarted(reader.qualifiedName().toString());
            break;
        case QXmlStreamReader::EndElement:
            state.elementEnded(reader.qualifiedName().toString());
            break;
        case QXmlStreamReader::Characters:
            state.characters(reader.text());
            break;
        default:
            break;
        }
    }
    Result result;
    // On error the result carries no objects, not even those read before the fault.
    if (reader.hasError()) {
        result.error = Error(QStringLiteral("KPTwitterXMLParser"), reader.error(),
                             { { Error::LocalizedDescriptionKey, reader.errorString() } });
        return result;
    }
    result.parsedObjects = state.objects();
    return result;
}

QDateTime KPTwitterXMLParser::dateFromTwitterText(const QString &text)
{
    // "Wed Aug 27 13:08:45 +0000 2008": Qt reads no numeric zone in a
    // format, so the offset is taken apart by hand.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Exactly six space-separated fields are required; runs of spaces are tolerated because empty
    // parts are skipped.
    if (parts.size() != 6)
        return {};
    const QString &zone = parts.at(4);
    // The zone must be a sign followed by four characters, as in +0000.
    if (zone.size() != 5 || (zone.at(0) != u'+' && zone.at(0) != u'-'))
        return {};
    bool hoursOk = false, minutesOk = false;
    const int hours = zone.mid(1, 2).toInt(&hoursOk);
    const int minutes = zone.mid(3, 2).toInt(&minutesOk);
    // Hours above 14 or minutes above 59 are refused.
    if (!hoursOk || !minutesOk || hours > 14 || minutes > 59)
        return {};
    // For example, +0530 gives 5*3600 + 30*60 = 19800 seconds, and -0800 gives -28800.
    const int offset = (zone.at(0) == u'-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    // The four leading fields and the year are rejoined without the zone and read with the C
    // locale, so English day and month names parse whatever the user's language.
    QDateTime date = QLocale::c().toDateTime(
        QStringList { parts.at(0), parts.at(1), parts.at(2), parts.at(3), parts.at(5) }.join(
            QLatin1Char(' ')),
        QStringLiteral("ddd MMM dd HH:mm:ss yyyy"));
    if (!date.isValid())
        return {};
    // setTimeZone keeps the wall-clock time that was read and attaches the offset, so 13:08:45 at
    // +0200 means 11:08:45 UTC.
    date.setTimeZone(QTimeZone(offset));
    return date;
}

} // namespace tavik
