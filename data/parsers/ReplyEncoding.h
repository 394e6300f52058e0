#pragma once

#include <QByteArray>

namespace tavik {

// Replies are read as UTF-8. One that is not, and names the encoding it is
// in (the HTTP charset, or the XML declaration), is read in that encoding:
// a proxy may pass a reply on in ISO-8859-1, and dropping its letters would
// change the stored texts for good. One in UTF-16 or UTF-32 is read so from
// its first bytes, as XML tells these apart. Where no other encoding is
// named, what is not UTF-8 reads as U+FFFD (see XmlDocument), as decoders of
// the web do.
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
    // Bytes the encoding does not define read as U+FFFD, one for each
    // sequence the encoding's decoder finds broken.
    static QByteArray fromNamedEncoding(const QByteArray &bytes, const QByteArray &encoding);
    // `bytes` turned into UTF-8 when they begin as an XML text in UTF-16 or
    // UTF-32 begins: with a byte-order mark, or with "<" in one of those
    // forms ("<?" of the declaration, which a UTF-16 text without a mark must
    // have). The mark is left out, and broken units read as U+FFFD. Empty
    // when they begin so in an octet order no decoder here reads (UCS-4's
    // 2143 and 3412); null when they begin otherwise: such bytes keep ASCII as
    // it is, and only a declaration or a charset tells their encoding.
    static QByteArray fromUtf16Or32(const QByteArray &bytes);
    // The body of a reply whose Content-Type is `contentType`, as UTF-8 when
    // its first bytes show UTF-16 or UTF-32 (whatever the charset: no other
    // encoding begins an XML text so), or else its charset says how; the body
    // as it came otherwise.
    static QByteArray bodyAsUtf8(const QByteArray &body, const QByteArray &contentType);
};

} // namespace tavik
