#include "data/parsers/XmlDocument.h"

#include <climits>
#include <cstring>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>
#include <mutex>

namespace tavik {

namespace {

// No XML_PARSE_NOENT (no entity substitution), no XML_PARSE_DTDLOAD and no
// XML_PARSE_HUGE; XML_PARSE_NONET keeps the parser off the network. Whitespace
// and CDATA nodes are kept as the replies are read with them.
//
// XML_PARSE_IGNORE_ENC: the bytes are UTF-8 (the callers check them before
// they parse), whatever encoding the XML declaration names. Without it the
// streaming reader switches to the declared one, garbling text declared
// ISO-8859-1 or KOI8-R and refusing the reply when the declaration names
// US-ASCII, UTF-16 or an encoding libxml2 does not know, while the whole-tree
// parser keeps to UTF-8 for most names but not for unknown ones.
const int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING
    | XML_PARSE_COMPACT | XML_PARSE_IGNORE_ENC;

void initialiseLibxml()
{
    // libxml2 wants its global state set up once before threads share it.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// The bytes as both parsers are given them, or none when no XML can be read
// from them.
//
// A NUL byte is no character of XML anywhere in a document, but the
// whole-tree parser takes one after the document element for the end of its
// input and accepts the reply, where the streaming reader refuses it.
//
// XML reads a CR LF pair and a lone CR as one LF before it parses anything.
// libxml2's streaming reader runs on its push parser, which hands CDATA
// sections on as written, CRs and all, while the whole-tree parser turns them
// into LFs; done here once, both read the same text. Replies seldom hold a
// CR, and then nothing is copied.
QByteArray asParsed(const QByteArray &utf8)
{
    if (utf8.contains('\0'))
        return {};
    qsizetype cr = utf8.indexOf('\r');
    if (cr < 0)
        return utf8;
    QByteArray parsed;
    parsed.reserve(utf8.size());
    qsizetype from = 0;
    while (cr >= 0) {
        parsed.append(utf8.constData() + from, cr - from).append('\n');
        from = cr + 1;
        if (from < utf8.size() && utf8.at(from) == '\n')
            ++from;
        cr = utf8.indexOf('\r', from);
    }
    parsed.append(utf8.constData() + from, utf8.size() - from);
    return parsed;
}

const char *chars(const xmlChar *text)
{
    return reinterpret_cast<const char *>(text);
}

// Whether `name` with namespace `ns` is written `writtenName`. An element with
// a declared prefix carries it in its namespace; one with an undeclared prefix
// keeps "prefix:name" as its name; a default namespace has no prefix at all.
bool isWritten(const xmlChar *name, const xmlNs *ns, const char *writtenName)
{
    const char *written = writtenName;
    if (ns != nullptr && ns->prefix != nullptr) {
        const char *prefix = chars(ns->prefix);
        while (*prefix != '\0' && *prefix == *written) {
            ++prefix;
            ++written;
        }
        if (*prefix != '\0' || *written != ':')
            return false;
        ++written;
    }
    return std::strcmp(chars(name), written) == 0;
}

bool isElementNamed(const xmlNode *node, const char *writtenName)
{
    return node->type == XML_ELEMENT_NODE
        && (writtenName == nullptr || isWritten(node->name, node->ns, writtenName));
}

const xmlAttr *findAttribute(const xmlNode *node, const char *writtenName)
{
    for (const xmlAttr *attr = node->properties; attr != nullptr; attr = attr->next) {
        if (isWritten(attr->name, attr->ns, writtenName))
            return attr;
    }
    return nullptr;
}

void appendText(const xmlNode *node, QByteArray &out)
{
    for (const xmlNode *child = node->children; child != nullptr; child = child->next) {
        switch (child->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            if (child->content != nullptr)
                out.append(chars(child->content));
            break;
        case XML_ELEMENT_NODE:
            appendText(child, out);
            break;
        default:
            // Entity references stay unexpanded: expanding a declared entity
            // is exactly what a hostile reply would want.
            break;
        }
    }
}

// The attribute's value as the reply wrote it: its text nodes joined, the
// escapes libxml2 resolves itself included. A reference to an entity the
// document declares stays out, as it does from element text; libxml2 hangs
// the entity's replacement text on such a node, so joining every child would
// expand it after all.
QByteArray attributeValue(const xmlAttr *attr)
{
    const xmlNode *text = attr->children;
    // The usual case, one text node, is read in place.
    if (text != nullptr && text->next == nullptr && text->type == XML_TEXT_NODE)
        return QByteArray::fromRawData(chars(text->content), qstrlen(chars(text->content)));
    QByteArray joined;
    for (; text != nullptr; text = text->next) {
        if (text->type == XML_TEXT_NODE && text->content != nullptr)
            joined.append(chars(text->content));
    }
    return joined;
}

bool attributeEquals(const xmlNode *node, const char *attribute, const char *value)
{
    const xmlAttr *attr = findAttribute(node, attribute);
    return attr != nullptr && attributeValue(attr) == value;
}

xmlNode *findAtPath(xmlNode *node, const char *const *step, const char *const *end)
{
    if (step == end)
        return node;
    for (xmlNode *child = node->children; child != nullptr; child = child->next) {
        if (isElementNamed(child, *step)) {
            if (xmlNode *found = findAtPath(child, step + 1, end))
                return found;
        }
    }
    return nullptr;
}

} // namespace

QString XmlElement::name() const
{
    if (m_node == nullptr)
        return {};
    if (m_node->ns != nullptr && m_node->ns->prefix != nullptr)
        return QString::fromUtf8(chars(m_node->ns->prefix)) + QLatin1Char(':')
            + QString::fromUtf8(chars(m_node->name));
    return QString::fromUtf8(chars(m_node->name));
}

bool XmlElement::hasName(const char *writtenName) const
{
    return m_node != nullptr && isElementNamed(m_node, writtenName);
}

XmlElement XmlElement::firstChild(const char *writtenName) const
{
    if (m_node == nullptr)
        return {};
    for (xmlNode *child = m_node->children; child != nullptr; child = child->next) {
        if (isElementNamed(child, writtenName))
            return XmlElement(child);
    }
    return {};
}

XmlElement XmlElement::lastChild(const char *writtenName) const
{
    if (m_node == nullptr)
        return {};
    for (xmlNode *child = m_node->last; child != nullptr; child = child->prev) {
        if (isElementNamed(child, writtenName))
            return XmlElement(child);
    }
    return {};
}

QList<XmlElement> XmlElement::children(const char *writtenName) const
{
    QList<XmlElement> result;
    if (m_node == nullptr)
        return result;
    for (xmlNode *child = m_node->children; child != nullptr; child = child->next) {
        if (isElementNamed(child, writtenName))
            result.append(XmlElement(child));
    }
    return result;
}

XmlElement XmlElement::firstChildWhere(const char *writtenName, const char *attribute,
                                       const char *value) const
{
    if (m_node == nullptr)
        return {};
    for (xmlNode *child = m_node->children; child != nullptr; child = child->next) {
        if (isElementNamed(child, writtenName) && attributeEquals(child, attribute, value))
            return XmlElement(child);
    }
    return {};
}

XmlElement XmlElement::lastChildWhere(const char *writtenName, const char *attribute,
                                      const char *value) const
{
    if (m_node == nullptr)
        return {};
    for (xmlNode *child = m_node->last; child != nullptr; child = child->prev) {
        if (isElementNamed(child, writtenName) && attributeEquals(child, attribute, value))
            return XmlElement(child);
    }
    return {};
}

QList<XmlElement> XmlElement::childrenWhere(const char *writtenName, const char *attribute,
                                            const char *value) const
{
    QList<XmlElement> result;
    if (m_node == nullptr)
        return result;
    for (xmlNode *child = m_node->children; child != nullptr; child = child->next) {
        if (isElementNamed(child, writtenName) && attributeEquals(child, attribute, value))
            result.append(XmlElement(child));
    }
    return result;
}

XmlElement XmlElement::firstAtPath(std::initializer_list<const char *> path) const
{
    if (m_node == nullptr)
        return {};
    return XmlElement(findAtPath(m_node, path.begin(), path.end()));
}

QString XmlElement::text() const
{
    if (m_node == nullptr)
        return {};
    const xmlNode *only = m_node->children;
    if (only == nullptr)
        return QStringLiteral("");
    // The usual case, one text node, skips the intermediate buffer.
    if (only->next == nullptr
        && (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE))
        return QString::fromUtf8(chars(only->content));
    return QString::fromUtf8(utf8Text());
}

QByteArray XmlElement::utf8Text() const
{
    if (m_node == nullptr)
        return {};
    QByteArray text("");
    appendText(m_node, text);
    return text;
}

QString XmlElement::textOrEmpty() const
{
    return m_node != nullptr ? text() : QStringLiteral("");
}

QString XmlElement::attribute(const char *writtenName) const
{
    if (m_node == nullptr)
        return {};
    const xmlAttr *attr = findAttribute(m_node, writtenName);
    if (attr == nullptr)
        return {};
    // Present but empty is "", never null.
    const QByteArray value = attributeValue(attr);
    return value.isEmpty() ? QStringLiteral("") : QString::fromUtf8(value);
}

bool XmlElement::hasAttribute(const char *writtenName) const
{
    return m_node != nullptr && findAttribute(m_node, writtenName) != nullptr;
}

bool XmlElement::hasAttributeValue(const char *writtenName, const char *value) const
{
    return m_node != nullptr && attributeEquals(m_node, writtenName, value);
}

void XmlDocument::Free::operator()(_xmlDoc *doc) const
{
    xmlFreeDoc(doc);
}

XmlDocument XmlDocument::fromBytes(const QByteArray &utf8)
{
    XmlDocument document;
    if (utf8.isEmpty() || utf8.size() > INT_MAX)
        return document;
    const QByteArray bytes = asParsed(utf8);
    if (bytes.isEmpty())
        return document;
    initialiseLibxml();
    document.m_doc.reset(xmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()), nullptr,
                                       "UTF-8", kParseOptions));
    return document;
}

XmlElement XmlDocument::documentElement() const
{
    if (!m_doc)
        return {};
    return XmlElement(xmlDocGetRootElement(m_doc.get()));
}

bool XmlDocument::readElements(const QByteArray &utf8,
                               const std::function<ElementStep(int, const XmlElement &)> &atStart,
                               const std::function<void(const XmlElement &)> &expanded)
{
    if (utf8.isEmpty() || utf8.size() > INT_MAX)
        return false;
    // The reader reads from these bytes in place, so they outlive it.
    const QByteArray bytes = asParsed(utf8);
    if (bytes.isEmpty())
        return false;
    initialiseLibxml();
    const std::unique_ptr<xmlTextReader, void (*)(xmlTextReaderPtr)> reader(
        xmlReaderForMemory(bytes.constData(), static_cast<int>(bytes.size()), nullptr, "UTF-8",
                           kParseOptions),
        xmlFreeTextReader);
    if (!reader)
        return false;
    int status = xmlTextReaderRead(reader.get());
    while (status == 1) {
        if (xmlTextReaderNodeType(reader.get()) != XML_READER_TYPE_ELEMENT) {
            status = xmlTextReaderRead(reader.get());
            continue;
        }
        const XmlElement start(xmlTextReaderCurrentNode(reader.get()));
        switch (atStart(xmlTextReaderDepth(reader.get()), start)) {
        case ElementStep::Stop:
            return false;
        case ElementStep::Skip:
            status = xmlTextReaderNext(reader.get());
            continue;
        case ElementStep::Expand: {
            xmlNode *whole = xmlTextReaderExpand(reader.get());
            if (whole == nullptr)
                return false;
            expanded(XmlElement(whole));
            // Past the element: the reader frees the tree it made for it.
            status = xmlTextReaderNext(reader.get());
            continue;
        }
        case ElementStep::Descend:
            break;
        }
        status = xmlTextReaderRead(reader.get());
    }
    return status == 0;
}

bool XmlDocument::forEachListItem(const QByteArray &utf8,
                                  const std::function<bool(const XmlElement &)> &visit)
{
    bool rootIsObject = false;
    bool inList = false;
    bool wanted = true;
    const auto atStart = [&](int depth, const XmlElement &start) {
        switch (depth) {
        case 0:
            rootIsObject = start.hasName("object");
            break;
        case 1:
            inList = rootIsObject && start.hasName("list");
            break;
        case 2:
            if (inList && wanted)
                return ElementStep::Expand;
            break;
        default:
            break;
        }
        return ElementStep::Descend;
    };
    return readElements(utf8, atStart, [&](const XmlElement &item) { wanted = visit(item); });
}

bool XmlDocument::forEachChildOfRoot(const QByteArray &utf8, const char *rootName,
                                     const std::function<bool(const XmlElement &)> &wantsChild,
                                     const std::function<void(const XmlElement &)> &visit)
{
    const auto atStart = [&](int depth, const XmlElement &start) {
        if (depth == 0)
            return start.hasName(rootName) ? ElementStep::Descend : ElementStep::Stop;
        return wantsChild(start) ? ElementStep::Expand : ElementStep::Skip;
    };
    return readElements(utf8, atStart, visit);
}

} // namespace tavik
