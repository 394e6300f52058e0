#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>

struct _xmlDoc;
struct _xmlNode;

namespace tavik {

// One element of an XmlDocument: a cheap handle that stays valid while the
// document lives. A null element answers null for every question, so lookups
// can be chained without checks ("author" then "name").
//
// Names are matched as the reply writes them ("entry", "gr:continuation",
// "xml:base"), whatever namespaces it declares: the service's replies come
// with and without a default Atom namespace and must read the same.
class XmlElement
{
public:
    XmlElement() = default;

    bool isNull() const { return m_node == nullptr; }
    explicit operator bool() const { return m_node != nullptr; }

    // The name as written, prefix included.
    QString name() const;
    bool hasName(const char *writtenName) const;

    // Child elements, in document order; a null name stands for any element.
    XmlElement firstChild(const char *writtenName = nullptr) const;
    XmlElement lastChild(const char *writtenName = nullptr) const;
    QList<XmlElement> children(const char *writtenName = nullptr) const;

    // Child elements named `writtenName` whose attribute `attribute` is `value`
    // (the shape of `string[@name="id"]` and `link[@rel="self"]`).
    XmlElement firstChildWhere(const char *writtenName, const char *attribute,
                               const char *value) const;
    XmlElement lastChildWhere(const char *writtenName, const char *attribute,
                              const char *value) const;
    QList<XmlElement> childrenWhere(const char *writtenName, const char *attribute,
                                    const char *value) const;

    // The first element reached by a path of child names ("author/name" as
    // {"author", "name"}), searching every branch in document order.
    XmlElement firstAtPath(std::initializer_list<const char *> path) const;

    // The whole text content, descendants and CDATA included, whitespace as
    // it stands. Entity references the document declares itself are left out,
    // never expanded. Null for a null element.
    QString text() const;
    // text() as the UTF-8 bytes the document holds, for texts that are
    // stored rather than read.
    QByteArray utf8Text() const;
    // text(), but "" for a null element: a missing piece of a record reads
    // like an empty one.
    QString textOrEmpty() const;

    // The value with the escapes resolved; like text(), references to
    // entities the document declares are left out. Null when the attribute is
    // missing.
    QString attribute(const char *writtenName) const;
    bool hasAttribute(const char *writtenName) const;
    // Whether the attribute is there with exactly this value (as the
    // conditions of firstChildWhere() compare).
    bool hasAttributeValue(const char *writtenName, const char *value) const;

private:
    friend class XmlDocument;
    explicit XmlElement(_xmlNode *node)
        : m_node(node)
    { }

    _xmlNode *m_node = nullptr;
};

// A parsed XML reply. Network access, entity substitution and DTD loading are
// off, and libxml2's default size limits stay in force, so a reply can neither
// reach out nor blow up. Move-only; owns the libxml2 tree.
class XmlDocument
{
public:
    // What a read makes of characters that XML forbids: control characters
    // but tab, LF and CR, U+FFFE, U+FFFF, and references to them ("&#1;").
    enum class ForbiddenCharacters {
        // They make the document not well-formed, as do bytes that are not
        // UTF-8.
        Refuse,
        // They are read as if they were not there, as feed readers read
        // feeds that pass such characters through from their sources; the
        // service's replies are read so. A text in UTF-16 or UTF-32 (a
        // byte-order mark, or the declaration's "<?" in those forms) is read
        // in it, one in an octet order nothing reads is refused; bytes that
        // are not UTF-8 are read in the encoding the XML declaration names,
        // or else as U+FFFD.
        LeaveOut,
    };

    // Parses UTF-8 bytes (the encoding the document declares is overridden:
    // replies are always handed over as UTF-8). Invalid when the bytes are not
    // well-formed XML.
    static XmlDocument fromBytes(const QByteArray &utf8,
                                 ForbiddenCharacters forbidden = ForbiddenCharacters::LeaveOut);
    static XmlDocument fromString(const QString &text) { return fromBytes(text.toUtf8()); }

    XmlDocument() = default;

    bool isValid() const { return m_doc != nullptr; }

    // The items of a list reply ("<object><list><item>..."), as
    // objectListItems() finds them, one at a time: each is parsed into a
    // small tree of its own, handed to `visit` and freed before the next, so
    // that a reply of tens of megabytes never stands as one tree. `visit`
    // returns false to see no more items. False when the bytes are not
    // well-formed XML, wherever the fault lies, or the document is not of
    // that form: the caller then drops what it was given, as it would have
    // received nothing from fromBytes(). Forbidden characters are left out.
    static bool forEachListItem(const QByteArray &utf8,
                                const std::function<bool(const XmlElement &)> &visit);

    // The children of a document element named `rootName`, read the same
    // way: `wantsChild` sees each child as it begins (name and attributes,
    // no content yet); a wanted one is handed whole to `visit` and freed
    // before the next, the others are passed over. A child is handed over
    // only once its end has been read, so those handed over before the bytes
    // break off (cut short, or no XML from some point on, in the document
    // itself or in the text of an entity it declares) are whole, and every
    // child that ended before the break is handed over. False
    // when the bytes are not well-formed XML or the root has another name.
    // `stopped`, when set, is asked before each child: once it answers
    // true, nothing more is read and the answer is false.
    static bool forEachChildOfRoot(const QByteArray &utf8, const char *rootName,
                                   const std::function<bool(const XmlElement &)> &wantsChild,
                                   const std::function<void(const XmlElement &)> &visit,
                                   ForbiddenCharacters forbidden = ForbiddenCharacters::LeaveOut,
                                   const std::function<bool()> &stopped = {});

    // Whether the bytes are well-formed XML to their end, read as the
    // readers above read them, without building the tree.
    static bool readsWhole(const QByteArray &utf8);

    XmlElement documentElement() const;

private:
    enum class ElementStep {
        Descend, // on into the element's children
        Skip, // past the element and its children
        Expand, // its whole subtree to the caller, then past it
        Stop, // no further: the document is not what the caller reads
    };
    // Reads the document one element start at a time, keeping nothing
    // behind the reader: `atStart` gets each element as it begins, with its
    // depth below the document element, and decides. True when the whole of
    // the bytes was read and is well-formed XML.
    static bool readElements(const QByteArray &utf8, ForbiddenCharacters forbidden,
                             const std::function<ElementStep(int, const XmlElement &)> &atStart,
                             const std::function<void(const XmlElement &)> &expanded);
    // One read of bytes made ready by readElements(). At a fault, when
    // `readAgainAtFault` answers true, `readAgain` is set and nothing after
    // the fault is handed over.
    static bool
    readParsedElements(const QByteArray &bytes,
                       const std::function<ElementStep(int, const XmlElement &)> &atStart,
                       const std::function<void(const XmlElement &)> &expanded,
                       const std::function<bool()> &readAgainAtFault, bool &readAgain);
    // After a fault: the elements the parser read whole past `node` (into
    // its children with `into`), which the reader never reached.
    static void readOnAfterFault(_xmlNode *node, bool into,
                                 const std::function<bool(const _xmlNode *)> &endedBeforeFault,
                                 const std::function<ElementStep(int, const XmlElement &)> &atStart,
                                 const std::function<void(const XmlElement &)> &expanded);

    struct Free
    {
        void operator()(_xmlDoc *doc) const;
    };
    std::unique_ptr<_xmlDoc, Free> m_doc;
};

} // namespace tavik
