#include "data/parsers/XmlDocument.h"

#include "data/parsers/ReplyEncoding.h"

#include <QByteArrayView>
#include <algorithm>
#include <climits>
#include <cstring>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>
#include <mutex>
#include <vector>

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

// The length of the UTF-8 form of one character XML allows that begins at
// `at`, else 0. The longer forms are checked as UTF-8 defines them (no
// overlong forms, nothing past U+10FFFF), and the surrogates, U+FFFE and
// U+FFFF are no characters of XML.
int xmlCharacterLength(const uchar *at, const uchar *end)
{
    const uchar lead = *at;
    if (lead < 0x80)
        return lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r' ? 1 : 0;
    const auto continues = [&](qsizetype i, uchar low = 0x80, uchar high = 0xBF) {
        return end - at > i && at[i] >= low && at[i] <= high;
    };
    if (lead >= 0xC2 && lead <= 0xDF)
        return continues(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const uchar low = lead == 0xE0 ? 0xA0 : 0x80; // no overlong forms
        const uchar high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
        if (!continues(1, low, high) || !continues(2))
            return 0;
        return lead == 0xEF && at[1] == 0xBF && at[2] >= 0xBE ? 0 : 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const uchar low = lead == 0xF0 ? 0x90 : 0x80; // no overlong forms
        const uchar high = lead == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
        return continues(1, low, high) && continues(2) && continues(3) ? 4 : 0;
    }
    return 0;
}

// The length of a well-formed UTF-8 sequence at `at` (any scalar value,
// those XML forbids too), else 0.
int utf8SequenceLength(const uchar *at, const uchar *end)
{
    if (*at < 0x80)
        return 1;
    if (const int length = xmlCharacterLength(at, end))
        return length;
    // Not characters of XML, but UTF-8 all the same: U+FFFE and U+FFFF.
    if (end - at >= 3 && at[0] == 0xEF && at[1] == 0xBF && at[2] >= 0xBE)
        return 3;
    return 0;
}

// How many bytes at `at` one U+FFFD stands for: the lead byte and the
// continuation bytes that could still have completed it (the "maximal
// subpart"), as decoders of the web count them.
int notUtf8Length(const uchar *at, const uchar *end)
{
    const uchar lead = *at;
    int needed = 0;
    uchar low = 0x80;
    uchar high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    int length = 1;
    for (; length <= needed && end - at > length; ++length) {
        const uchar next = at[length];
        if (next < (length == 1 ? low : 0x80) || next > (length == 1 ? high : 0xBF))
            break;
    }
    return length;
}

// Whether the character reference whose digits begin at `at` (after "&#")
// names a character XML forbids; `length` gets the reference's length from
// the digits to its ";" included, 0 when what follows is no reference.
bool refersToForbiddenCharacter(const char *at, const char *end, qsizetype &length)
{
    const bool hex = at < end && *at == 'x';
    const char *digit = hex ? at + 1 : at;
    quint32 value = 0;
    bool tooLarge = false;
    const char *const first = digit;
    for (; digit < end; ++digit) {
        const char c = *digit;
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        if (!tooLarge) {
            value = value * (hex ? 16 : 10) + quint32(d);
            tooLarge = value > 0x10FFFF;
        }
    }
    length = 0;
    if (digit == first || digit >= end || *digit != ';')
        return false;
    length = digit + 1 - at;
    if (tooLarge)
        return true;
    if (value < 0x20)
        return value != '\t' && value != '\n' && value != '\r';
    return (value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF;
}

// Where character references are text as written, not references: CDATA
// sections, comments and processing instructions. Asked about places in
// increasing order, it reads the markup between them once.
class LiteralSections
{
public:
    explicit LiteralSections(const QByteArray &bytes)
        : m_bytes(bytes)
    { }

    bool contains(qsizetype place)
    {
        for (;;) {
            if (place < m_sectionStart)
                return false;
            if (place < m_sectionEnd)
                return true;
            nextSection(m_sectionEnd);
        }
    }

private:
    void nextSection(qsizetype from)
    {
        static const struct
        {
            const char *open;
            const char *close;
        } kinds[] = { { "<![CDATA[", "]]>" }, { "<!--", "-->" }, { "<?", "?>" } };
        for (qsizetype at = m_bytes.indexOf('<', from); at >= 0;
             at = m_bytes.indexOf('<', at + 1)) {
            for (const auto &kind : kinds) {
                if (!QByteArrayView(m_bytes).sliced(at).startsWith(kind.open))
                    continue;
                const qsizetype close
                    = m_bytes.indexOf(kind.close, at + qsizetype(qstrlen(kind.open)));
                m_sectionStart = at;
                // Unclosed: literal to the end.
                m_sectionEnd = close < 0 ? m_bytes.size() : close + qsizetype(qstrlen(kind.close));
                return;
            }
        }
        m_sectionStart = m_sectionEnd = m_bytes.size() + 1;
    }

    const QByteArray &m_bytes;
    qsizetype m_sectionStart = 0;
    qsizetype m_sectionEnd = 0;
};

// `bytes` without the character references to characters XML forbids
// ("&#1;", "&#xFFFE;"), which would make the document no XML: services that
// escape control characters write them so. They go as the characters
// themselves go. Such references are rare: they are looked for only once a
// read has met a fault, so that a reply without them costs no pass more.
QByteArray withoutForbiddenReferences(const QByteArray &bytes)
{
    QByteArray kept;
    qsizetype copied = 0;
    LiteralSections literal(bytes);
    const char *const end = bytes.constData() + bytes.size();
    for (qsizetype at = bytes.indexOf("&#"); at >= 0; at = bytes.indexOf("&#", at + 2)) {
        qsizetype length = 0;
        if (!refersToForbiddenCharacter(bytes.constData() + at + 2, end, length)
            || literal.contains(at))
            continue;
        if (kept.isNull())
            kept.reserve(bytes.size());
        kept.append(bytes.constData() + copied, at - copied);
        copied = at + 2 + length;
        at = copied - 2;
    }
    if (kept.isNull())
        return bytes;
    kept.append(bytes.constData() + copied, bytes.size() - copied);
    return kept;
}

// Whether the eight bytes at `at` are all printable ASCII (0x20 to 0x7F),
// which pass unchanged: replies are mostly such bytes, and they are skipped a
// word at a time. A byte of 0x80 or more has its high bit set; one below 0x20
// borrows into it when 0x20 is taken from it. A borrow that runs on into the
// bytes above only sends them to the byte-by-byte path.
bool allPrintableAscii(const uchar *at)
{
    quint64 word;
    std::memcpy(&word, at, sizeof word);
    constexpr quint64 HighBits = 0x8080808080808080ULL;
    constexpr quint64 Spaces = 0x2020202020202020ULL;
    return ((word | (word - Spaces)) & HighBits) == 0;
}

// The bytes as both parsers are given them, or none when no XML can be read
// from them. One pass, and nothing is copied unless a byte changes.
//
// A NUL byte is no character of XML anywhere in a document, but the
// whole-tree parser takes one after the document element for the end of its
// input and accepts the reply, where the streaming reader refuses it.
//
// XML reads a CR LF pair and a lone CR as one LF before it parses anything.
// libxml2's streaming reader runs on its push parser, which hands CDATA
// sections on as written, CRs and all, while the whole-tree parser turns them
// into LFs; done here once, both read the same text.
//
// Forbidden characters are left out here, before libxml2 sees them (and
// references to them once a read meets a fault), rather than read in
// libxml2's recovery mode: recovery
// goes on past any fault, a reply cut short or broken markup too, and
// guesses at what was meant, so a damaged reply would read as a whole one.
// Left out here, only those characters go and every other fault still
// shows. Bytes that are not UTF-8 are never left out: a reply whose first
// bytes show UTF-16 or UTF-32 is read so (its NULs would otherwise go as
// forbidden characters and leave only its ASCII letters), one that declares
// another encoding is read in it, and elsewhere they read as U+FFFD, so that
// no letter vanishes without a trace.
QByteArray asParsed(const QByteArray &utf8, XmlDocument::ForbiddenCharacters forbidden,
                    bool mayConvert = true)
{
    static const QByteArray Replacement("\xEF\xBF\xBD");
    const bool leaveOut = forbidden == XmlDocument::ForbiddenCharacters::LeaveOut;
    if (leaveOut && mayConvert) {
        const QByteArray unicode = ReplyEncoding::fromUtf16Or32(utf8);
        if (!unicode.isNull())
            return unicode.isEmpty() ? QByteArray() : asParsed(unicode, forbidden, false);
    }
    const auto *const begin = reinterpret_cast<const uchar *>(utf8.constData());
    const auto *const end = begin + utf8.size();
    QByteArray parsed;
    bool changed = false;
    const uchar *unchanged = begin;
    for (const uchar *at = begin; at < end;) {
        if (end - at >= 8 && allPrintableAscii(at)) {
            at += 8;
            continue;
        }
        const uchar byte = *at;
        if (byte >= 0x20 && byte < 0x80) {
            ++at;
            continue;
        }
        int skipped = 1;
        const char *insert = nullptr;
        if (byte == '\r') {
            insert = "\n";
            if (end - at > 1 && at[1] == '\n')
                skipped = 2;
        } else {
            const int length = leaveOut ? xmlCharacterLength(at, end) : byte == '\0' ? 0 : 1;
            if (length > 0) {
                at += length;
                continue;
            }
            if (!leaveOut)
                return {};
            skipped = utf8SequenceLength(at, end);
            if (skipped == 0) {
                if (mayConvert) {
                    // An encoding that reads the declaration otherwise than
                    // it is written (UTF-16 named in ASCII bytes) is not the
                    // one the bytes are in.
                    const QByteArray converted = ReplyEncoding::fromNamedEncoding(
                        utf8, ReplyEncoding::declaredEncoding(utf8));
                    if (converted.startsWith("<?xml"))
                        return asParsed(converted, forbidden, false);
                    mayConvert = false;
                }
                skipped = notUtf8Length(at, end);
                insert = Replacement.constData();
            }
        }
        if (!changed) {
            parsed.reserve(utf8.size());
            changed = true;
        }
        parsed.append(reinterpret_cast<const char *>(unchanged), at - unchanged);
        if (insert != nullptr)
            parsed.append(insert);
        at += skipped;
        unchanged = at;
    }
    if (changed)
        parsed.append(reinterpret_cast<const char *>(unchanged), end - unchanged);
    return changed ? parsed : utf8;
}

// The first fault that ends the document's well-formedness, and where the
// parser was when it came.
struct Fault
{
    bool came = false;
    // Whether the parser's place is known.
    bool placed = false;
    // Whether that place is a parser's of an entity's replacement text (see
    // readsEntityText()), and the element outermost in it.
    bool inEntityText = false;
    const xmlNode *outermostElement = nullptr;
    // The elements the parser was in, innermost first. Kept as addresses
    // only: once its parser has halted the reader goes on over the nodes it
    // has and frees them behind it, those the fault came in too.
    std::vector<const xmlNode *> openElements;
};

// Whether `parser` is reading an entity's replacement text rather than the
// document's own bytes. libxml2 reads the text of an internal entity where
// it is first referred to, in element content in a parser of its own over a
// stand-in element whose elements are none of the document's (later
// versions: in the document's parser, over input of its own).
bool readsEntityText(const xmlParserCtxt *parser)
{
    return parser->depth > 0 || parser->inputNr > 1;
}

// A fault in an entity's text is placed again where the document's parser
// next reports one: libxml2 reports the entity's failure there, at the
// reference.
void noteFault(void *fault, xmlErrorPtr error)
{
    auto *noted = static_cast<Fault *>(fault);
    if (error == nullptr || error->level != XML_ERR_FATAL)
        return;
    if (noted->came && !noted->inEntityText)
        return;
    const auto *parser = error->domain == XML_FROM_PARSER
        ? static_cast<const xmlParserCtxt *>(error->ctxt)
        : nullptr;
    const bool inEntityText = parser != nullptr && readsEntityText(parser);
    if (noted->came && (parser == nullptr || inEntityText))
        return;
    noted->came = true;
    noted->placed = parser != nullptr;
    noted->inEntityText = inEntityText;
    noted->outermostElement = nullptr;
    noted->openElements.clear();
    if (parser == nullptr)
        return;
    for (const xmlNode *node = parser->node; node != nullptr; node = node->parent) {
        noted->openElements.push_back(node);
        if (node->type == XML_ELEMENT_NODE)
            noted->outermostElement = node;
    }
}

// The document element above `element`.
const xmlNode *documentElementOf(const xmlNode *element)
{
    while (element->parent != nullptr && element->parent->type == XML_ELEMENT_NODE)
        element = element->parent;
    return element;
}

// Whether the parser had read to the end of `element` when the fault came:
// it was not in it then. Told by the parser's place, not by what libxml2's
// reader makes of an element when its parser stops: it may take one the
// fault came in for ended once the parser has halted, and it gives nothing
// for one whose end was read when the fault came before anything followed
// it (the last entry of a reply cut short). A place in an entity's text
// tells only when its elements lead to the document's own (an attribute's
// entity is read by the document's parser); over a stand-in element, no
// element counts as ended, the one holding the reference least of all.
bool endedBefore(const xmlNode *element, const Fault &fault)
{
    if (!fault.came)
        return true;
    if (!fault.placed)
        return false;
    if (fault.inEntityText && fault.outermostElement != documentElementOf(element))
        return false;
    return std::find(fault.openElements.cbegin(), fault.openElements.cend(), element)
        == fault.openElements.cend();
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

XmlDocument XmlDocument::fromBytes(const QByteArray &utf8, ForbiddenCharacters forbidden)
{
    XmlDocument document;
    if (utf8.isEmpty() || utf8.size() > INT_MAX)
        return document;
    const QByteArray bytes = asParsed(utf8, forbidden);
    if (bytes.isEmpty())
        return document;
    initialiseLibxml();
    const auto parse = [&document](const QByteArray &parsed) {
        document.m_doc.reset(xmlReadMemory(parsed.constData(), static_cast<int>(parsed.size()),
                                           nullptr, "UTF-8", kParseOptions));
    };
    parse(bytes);
    if (!document.m_doc && forbidden == ForbiddenCharacters::LeaveOut) {
        const QByteArray withoutReferences = withoutForbiddenReferences(bytes);
        if (withoutReferences.size() != bytes.size())
            parse(withoutReferences);
    }
    return document;
}

XmlElement XmlDocument::documentElement() const
{
    if (!m_doc)
        return {};
    return XmlElement(xmlDocGetRootElement(m_doc.get()));
}

namespace {

int depthBelowDocumentElement(const xmlNode *node)
{
    int depth = -1;
    for (; node != nullptr && node->type != XML_DOCUMENT_NODE; node = node->parent)
        ++depth;
    return depth;
}

bool isWithin(const xmlNode *node, const xmlNode *element)
{
    for (; node != nullptr; node = node->parent) {
        if (node == element)
            return true;
    }
    return false;
}

} // namespace

// The parser reads ahead of the reader, a chunk at a time, and a fault in a
// chunk ends the reader at once: elements that ended in that chunk before
// the fault are in the tree the parser built, but the reader never reaches
// them. They are read here from the tree, in document order, from `node`
// on (its children first with `into`), as the reader would have.
void XmlDocument::readOnAfterFault(
    xmlNode *node, bool into, const std::function<bool(const xmlNode *)> &endedBeforeFault,
    const std::function<ElementStep(int, const XmlElement &)> &atStart,
    const std::function<void(const XmlElement &)> &expanded)
{
    int depth = depthBelowDocumentElement(node);
    xmlNode *parent = into ? node : node->parent;
    xmlNode *at = into ? node->children : node->next;
    if (into)
        ++depth;
    for (;;) {
        if (at == nullptr) {
            if (parent == nullptr || parent->type != XML_ELEMENT_NODE)
                return;
            at = parent->next;
            parent = parent->parent;
            --depth;
            continue;
        }
        if (at->type != XML_ELEMENT_NODE) {
            at = at->next;
            continue;
        }
        switch (atStart(depth, XmlElement(at))) {
        case ElementStep::Stop:
            return;
        case ElementStep::Skip:
            at = at->next;
            break;
        case ElementStep::Expand:
            if (!endedBeforeFault(at))
                return;
            expanded(XmlElement(at));
            at = at->next;
            break;
        case ElementStep::Descend:
            parent = at;
            at = at->children;
            ++depth;
            break;
        }
    }
}

bool XmlDocument::readElements(const QByteArray &utf8, ForbiddenCharacters forbidden,
                               const std::function<ElementStep(int, const XmlElement &)> &atStart,
                               const std::function<void(const XmlElement &)> &expanded)
{
    if (utf8.isEmpty() || utf8.size() > INT_MAX)
        return false;
    const QByteArray bytes = asParsed(utf8, forbidden);
    if (bytes.isEmpty())
        return false;
    int handedOver = 0;
    QByteArray withoutReferences;
    const auto readAgainAtFault = [&] {
        if (forbidden != ForbiddenCharacters::LeaveOut)
            return false;
        withoutReferences = withoutForbiddenReferences(bytes);
        return withoutReferences.size() != bytes.size();
    };
    bool readAgain = false;
    const bool whole = readParsedElements(
        bytes, atStart,
        [&](const XmlElement &element) {
            ++handedOver;
            expanded(element);
        },
        readAgainAtFault, readAgain);
    if (!readAgain)
        return whole;
    // The same elements come before the fault without the references: those
    // handed over already are not handed over again.
    return readParsedElements(
        withoutReferences, atStart,
        [&](const XmlElement &element) {
            if (handedOver > 0)
                --handedOver;
            else
                expanded(element);
        },
        [] { return false; }, readAgain);
}

bool XmlDocument::readParsedElements(
    const QByteArray &bytes, const std::function<ElementStep(int, const XmlElement &)> &atStart,
    const std::function<void(const XmlElement &)> &expanded,
    const std::function<bool()> &readAgainAtFault, bool &readAgain)
{
    initialiseLibxml();
    // Taken from the reader only when a fault came before it gave any node;
    // freed after it.
    std::unique_ptr<_xmlDoc, Free> partialDocument;
    const std::unique_ptr<xmlTextReader, void (*)(xmlTextReaderPtr)> reader(
        xmlReaderForMemory(bytes.constData(), static_cast<int>(bytes.size()), nullptr, "UTF-8",
                           kParseOptions),
        xmlFreeTextReader);
    if (!reader)
        return false;
    Fault fault;
    xmlTextReaderSetStructuredErrorHandler(reader.get(), noteFault, &fault);
    // A fault a reference to a forbidden character caused is read again
    // without them, from the start; any other, and what the parser read
    // whole before it is handed over.
    const auto readOn = [&](xmlNode *node, bool into) {
        if (fault.came && readAgainAtFault())
            readAgain = true;
        else if (fault.came)
            readOnAfterFault(
                node, into,
                [&fault](const xmlNode *element) { return endedBefore(element, fault); }, atStart,
                expanded);
        return false;
    };
    xmlNode *last = nullptr;
    ElementStep lastStep = ElementStep::Descend;
    int status = xmlTextReaderRead(reader.get());
    while (status == 1) {
        if (xmlTextReaderNodeType(reader.get()) != XML_READER_TYPE_ELEMENT) {
            status = xmlTextReaderRead(reader.get());
            continue;
        }
        last = xmlTextReaderCurrentNode(reader.get());
        lastStep = atStart(xmlTextReaderDepth(reader.get()), XmlElement(last));
        switch (lastStep) {
        case ElementStep::Stop:
            return false;
        case ElementStep::Skip:
            status = xmlTextReaderNext(reader.get());
            continue;
        case ElementStep::Expand: {
            // An element read to its end before a fault is handed over, also
            // when the fault stopped its expansion.
            const bool expandedWhole = xmlTextReaderExpand(reader.get()) != nullptr;
            xmlNode *element = xmlTextReaderCurrentNode(reader.get());
            if (element == nullptr || (!expandedWhole && !fault.came))
                return false;
            if (!endedBefore(element, fault)) {
                readAgain = readAgainAtFault();
                return false;
            }
            expanded(XmlElement(element));
            if (!expandedWhole || fault.came)
                return readOn(element, false);
            // Past the element: the reader frees the tree it made for it.
            status = xmlTextReaderNext(reader.get());
            continue;
        }
        case ElementStep::Descend:
            break;
        }
        status = xmlTextReaderRead(reader.get());
    }
    if (status == 0 || !fault.came)
        return status == 0 && !fault.came;
    // Where the reader stopped: in an element it was passing over, at the
    // start of one it was to descend into, or after a node it had read.
    xmlNode *stoppedAt = xmlTextReaderCurrentNode(reader.get());
    if (stoppedAt == nullptr) {
        partialDocument.reset(xmlTextReaderCurrentDoc(reader.get()));
        if (!partialDocument)
            return false;
        return readOn(reinterpret_cast<xmlNode *>(partialDocument.get()), true);
    }
    if (last != nullptr && lastStep == ElementStep::Skip && isWithin(stoppedAt, last))
        return readOn(last, false);
    const bool atItsStart = stoppedAt == last && lastStep == ElementStep::Descend
        && xmlTextReaderNodeType(reader.get()) == XML_READER_TYPE_ELEMENT;
    return readOn(stoppedAt, atItsStart);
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
            // Another document (an error page that happens to be XML) is no
            // list reply, not an empty one.
            if (!start.hasName("object"))
                return ElementStep::Stop;
            rootIsObject = true;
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
    return readElements(utf8, ForbiddenCharacters::LeaveOut, atStart,
                        [&](const XmlElement &item) { wanted = visit(item); });
}

bool XmlDocument::forEachChildOfRoot(const QByteArray &utf8, const char *rootName,
                                     const std::function<bool(const XmlElement &)> &wantsChild,
                                     const std::function<void(const XmlElement &)> &visit,
                                     ForbiddenCharacters forbidden,
                                     const std::function<bool()> &stopped)
{
    const auto atStart = [&](int depth, const XmlElement &start) {
        if (stopped && stopped())
            return ElementStep::Stop;
        if (depth == 0)
            return start.hasName(rootName) ? ElementStep::Descend : ElementStep::Stop;
        return wantsChild(start) ? ElementStep::Expand : ElementStep::Skip;
    };
    return readElements(utf8, forbidden, atStart, visit);
}

bool XmlDocument::readsWhole(const QByteArray &utf8)
{
    return readElements(
        utf8, ForbiddenCharacters::LeaveOut,
        [](int depth, const XmlElement &) {
            return depth == 0 ? ElementStep::Descend : ElementStep::Skip;
        },
        [](const XmlElement &) {});
}

} // namespace tavik
