#pragma once

#include <QByteArray>
#include <QList>

namespace tavik {

// Where the entries of an Atom reply begin, found in one pass over its bytes
// without parsing them: the start tags named "entry", as written, of the
// document element's children. Comments, CDATA sections, processing
// instructions and the document type declaration are passed over whole,
// attribute values to their closing quote.
//
// It is what lets a reply that breaks at an entry be read on past it, so it
// keeps its place where the markup is broken: a "<" ends the tag it comes
// in (XML allows none in a tag), an end tag that closes no open element is
// passed over, and the end tag of the document element's open child (an
// entry's "</entry>") closes it whatever it left open inside. Where the
// markup is well-formed it finds what an XML reader finds.
struct FeedEntries
{
    // Just past the document element's start tag; -1 when there is none.
    qsizetype rootTagEnd = -1;
    // The document element's name as written ("feed").
    QByteArray rootName;
    // Where each entry's start tag begins, in document order.
    QList<qsizetype> starts;

    static FeedEntries find(const QByteArray &bytes);
};

} // namespace tavik
