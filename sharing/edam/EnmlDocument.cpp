/*
 * Turns a link, a title and an optional HTML description into a note document. flattenHTML swaps
 * line and paragraph breaks for a marker, flattens the rest of the markup through TextCleanup and
 * restores the marker as "<br/>". The escape helpers drop control characters XML cannot hold and
 * escape markup characters; the flattened description is escaped more leniently, so its entities
 * and breaks survive. document() joins the pieces into one string.
 */
#include "sharing/edam/EnmlDocument.h"

#include "data/records/TextCleanup.h"

#include <QRegularExpression>

namespace tavik {

const QString EnmlDocument::DtdAddress = QStringLiteral("http://xml.evernote.com/pub/enml.dtd");

namespace {

// Stands in for each break while the other markup is flattened and is then replaced by Break, so
// input that already contains this text also becomes a break.
const QString BreakMarker = QStringLiteral("=-br-=");
const QString Break = QStringLiteral("<br/>");

// XML 1.0 cannot hold C0 controls other than tab, line feed and return.
QString withoutControls(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    // Walks UTF-16 units; surrogate halves are all at or above 0x20, so characters outside the BMP
    // are kept whole.
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 || c == QLatin1Char('\t') || c == QLatin1Char('\n')
            || c == QLatin1Char('\r'))
            kept += c;
    }
    return kept;
}

QString escapedText(const QString &text)
{
    // "&" is replaced first; doing "<" first would turn its "&lt;" into "&amp;lt;".
    return withoutControls(text)
        .replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"));
}

QString escapedAttribute(const QString &text)
{
    // The href value sits between double quotes, so attributes also escape the quote and ">".
    return escapedText(text)
        .replace(QLatin1Char('>'), QLatin1String("&gt;"))
        .replace(QLatin1Char('"'), QLatin1String("&quot;"));
}

// The flattened description keeps its entity references and its breaks;
// only a bare "&" and a "<" that is not a break are escaped.
QString escapedFlattened(const QString &text)
{
    static const QRegularExpression entity(
        QStringLiteral("&(?:#[0-9]+|#[xX][0-9a-fA-F]+|[A-Za-z][A-Za-z0-9]*);"));
    const QString clean = withoutControls(text);
    QString escaped;
    escaped.reserve(clean.size());
    // Example: "a & b &amp; <br/> x<y" becomes "a &amp; b &amp; <br/> x&lt;y". The lone "&" fails
    // the anchored entity match, "&amp;" passes it, "<br/>" is kept whole, and "<y" is escaped.
    for (qsizetype i = 0; i < clean.size(); ++i) {
        const QChar c = clean[i];
        if (c == QLatin1Char('&')
            && !entity
                    .match(clean, i, QRegularExpression::NormalMatch,
                           QRegularExpression::AnchorAtOffsetMatchOption)
                    .hasMatch())
            escaped += QLatin1String("&amp;");
        else if (c == QLatin1Char('<') && QStringView(clean).mid(i, Break.size()) != Break)
            escaped += QLatin1String("&lt;");
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

QString EnmlDocument::flattenHTML(const QString &text)
{
    QString marked = text;
    // Case-insensitive, so "<BR>" counts too; other spellings such as "<br />" with a space are
    // left to the general flattening.
    for (const char *tag : { "<br>", "<br/>", "<p>", "<p/>" })
        marked.replace(QLatin1String(tag), BreakMarker, Qt::CaseInsensitive);
    // A "<p" with attributes keeps its tag for flattening but gets a marker in front, so it also
    // starts a break.
    marked.replace(QLatin1String("<p "), BreakMarker + QStringLiteral("<p "), Qt::CaseInsensitive);
    return TextCleanup::flattenHTML(marked).replace(BreakMarker, Break, Qt::CaseInsensitive);
}

QString EnmlDocument::document(const QString &link, const QString &title,
                               const QString &description)
{
    QString document = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")
        + QStringLiteral("<!DOCTYPE en-note SYSTEM \"") + DtdAddress + QStringLiteral("\">")
        + QStringLiteral("\t\t\t<en-note>");
    // A description shorter than 3 units is left out together with its break; for example "ok"
    // gives a note with only the link.
    if (!description.isNull() && description.size() >= 3)
        document += escapedFlattened(flattenHTML(description)) + Break;
    // The title is element text, so it is escaped only for "&" and "<".
    document += QStringLiteral("<a href=\"") + escapedAttribute(link) + QStringLiteral("\">")
        + escapedText(title) + QStringLiteral("</a>") + QStringLiteral("\t\t\t</en-note>");
    return document;
}

} // namespace tavik
