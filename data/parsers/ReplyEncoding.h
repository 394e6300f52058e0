#pragma once

#include <QByteArray>

namespace tavik {

// Replies are read as UTF-8. One that is not, and names the encoding it is
// in (the HTTP charset, or the XML declaration), is read in that encoding:
// a proxy may pass a reply on in ISO-8859-1, and dropping its letters would
// change the stored texts for good. Where no other encoding is named, what
// is not UTF-8 reads as U+FFFD (see XmlDocument), as decoders of the web do.
class ReplyEncoding
{
public:
    // The charset parameter of a Content-Type value; null when none.
    static QByteArray charsetOf(const QByteArray &contentType);
    // The encoding the XML declaration at the start of `bytes` names; null
    // when there is none.
    static QByteArray declaredEncoding(const QByteArray &bytes);
    // `bytes` turned into UTF-8 from `encoding`, when they are not UTF-8 and
    // `encoding` names another encoding that can be read; null otherwise.
    // Bytes the encoding does not define read as U+FFFD.
    static QByteArray fromNamedEncoding(const QByteArray &bytes, const QByteArray &encoding);
    // The body of a reply whose Content-Type is `contentType`, as UTF-8 when
    // its charset says how; the body as it came otherwise.
    static QByteArray bodyAsUtf8(const QByteArray &body, const QByteArray &contentType);
};

} // namespace tavik
