#pragma once

#include <QString>

namespace tavik {

// The note a saved link becomes, in the note service's markup.
class EnmlDocument
{
public:
    EnmlDocument() = delete;

    // Compared by the service as document text, never fetched.
    static const QString DtdAddress; // "http://xml.evernote.com/pub/enml.dtd"

    // The XML declaration, the DOCTYPE, and in <en-note> the flattened
    // description (when it has at least 3 units) with a break, then the
    // link. Link, title and description are escaped for XML, so a title
    // like "Q&A" does not make a document the service refuses; text without
    // markup characters comes out exactly as written.
    static QString document(const QString &link, const QString &title, const QString &description);

    // Line breaks and paragraphs become "<br/>", every other tag one blank.
    static QString flattenHTML(const QString &text);
};

} // namespace tavik
