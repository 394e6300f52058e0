#pragma once

#include <QString>

namespace tavik {

// Clean-up of the short texts of an item (titles, feed titles, stream ids,
// author names). Summaries and contents are shown as HTML and never pass here.
class TextCleanup
{
public:
    // Turns line feeds into blanks, drops tabs and decodes "&#39;", the five
    // markup entities, "&nbsp;" and the named Latin-1 entities of HTML 4, one
    // table row after the other, so "&amp;lt;" ends as "<". Other numeric
    // references and other names stay as written. Null stays null; a text
    // without "&", line feed or tab comes back as it is.
    static QString decodeCharacterEntitiesIn(const QString &text);

    // Replaces every tag ("<" up to the next ">") by one blank, wherever the
    // same tag text occurs; a "<" with no ">" after it changes nothing.
    static QString flattenHTML(const QString &text);
};

} // namespace tavik
