#include "data/records/TextCleanup.h"

#include "data/records/TagFlattening.h"

#include <QHash>
#include <QStringView>
#include <algorithm>

namespace tavik {

namespace {

struct Replacement
{
    const char16_t *key;
    char16_t value;
};

// Applied in this order. "&amp;" precedes the other entities so that a doubly
// escaped entity ("&amp;eacute;") decodes completely; "&#39;" precedes
// "&amp;" and so "&amp;#39;" stays "&#39;". "&nbsp;" and "&shy;" become plain
// blanks: titles are single-line text where either would only confuse.
const Replacement kMarkupEntities[] = {
    { u"&#39;", u'\'' }, { u"&amp;", u'&' },  { u"&lt;", u'<' },
    { u"&gt;", u'>' },   { u"&quot;", u'"' }, { u"&nbsp;", u' ' },
};

// The ISO 8859-1 entities of HTML 4.01 in code-point order, U+00A1 to U+00FF.
const Replacement kLatin1Entities[] = {
    { u"&iexcl;", 0x00A1 },  { u"&cent;", 0x00A2 },   { u"&pound;", 0x00A3 },
    { u"&curren;", 0x00A4 }, { u"&yen;", 0x00A5 },    { u"&brvbar;", 0x00A6 },
    { u"&sect;", 0x00A7 },   { u"&uml;", 0x00A8 },    { u"&copy;", 0x00A9 },
    { u"&ordf;", 0x00AA },   { u"&laquo;", 0x00AB },  { u"&not;", 0x00AC },
    { u"&shy;", 0x0020 },    { u"&reg;", 0x00AE },    { u"&macr;", 0x00AF },
    { u"&deg;", 0x00B0 },    { u"&plusmn;", 0x00B1 }, { u"&sup2;", 0x00B2 },
    { u"&sup3;", 0x00B3 },   { u"&acute;", 0x00B4 },  { u"&micro;", 0x00B5 },
    { u"&para;", 0x00B6 },   { u"&middot;", 0x00B7 }, { u"&cedil;", 0x00B8 },
    { u"&sup1;", 0x00B9 },   { u"&ordm;", 0x00BA },   { u"&raquo;", 0x00BB },
    { u"&frac14;", 0x00BC }, { u"&frac12;", 0x00BD }, { u"&frac34;", 0x00BE },
    { u"&iquest;", 0x00BF }, { u"&Agrave;", 0x00C0 }, { u"&Aacute;", 0x00C1 },
    { u"&Acirc;", 0x00C2 },  { u"&Atilde;", 0x00C3 }, { u"&Auml;", 0x00C4 },
    { u"&Aring;", 0x00C5 },  { u"&AElig;", 0x00C6 },  { u"&Ccedil;", 0x00C7 },
    { u"&Egrave;", 0x00C8 }, { u"&Eacute;", 0x00C9 }, { u"&Ecirc;", 0x00CA },
    { u"&Euml;", 0x00CB },   { u"&Igrave;", 0x00CC }, { u"&Iacute;", 0x00CD },
    { u"&Icirc;", 0x00CE },  { u"&Iuml;", 0x00CF },   { u"&ETH;", 0x00D0 },
    { u"&Ntilde;", 0x00D1 }, { u"&Ograve;", 0x00D2 }, { u"&Oacute;", 0x00D3 },
    { u"&Ocirc;", 0x00D4 },  { u"&Otilde;", 0x00D5 }, { u"&Ouml;", 0x00D6 },
    { u"&times;", 0x00D7 },  { u"&Oslash;", 0x00D8 }, { u"&Ugrave;", 0x00D9 },
    { u"&Uacute;", 0x00DA }, { u"&Ucirc;", 0x00DB },  { u"&Uuml;", 0x00DC },
    { u"&Yacute;", 0x00DD }, { u"&THORN;", 0x00DE },  { u"&szlig;", 0x00DF },
    { u"&agrave;", 0x00E0 }, { u"&aacute;", 0x00E1 }, { u"&acirc;", 0x00E2 },
    { u"&atilde;", 0x00E3 }, { u"&auml;", 0x00E4 },   { u"&aring;", 0x00E5 },
    { u"&aelig;", 0x00E6 },  { u"&ccedil;", 0x00E7 }, { u"&egrave;", 0x00E8 },
    { u"&eacute;", 0x00E9 }, { u"&ecirc;", 0x00EA },  { u"&euml;", 0x00EB },
    { u"&igrave;", 0x00EC }, { u"&iacute;", 0x00ED }, { u"&icirc;", 0x00EE },
    { u"&iuml;", 0x00EF },   { u"&eth;", 0x00F0 },    { u"&ntilde;", 0x00F1 },
    { u"&ograve;", 0x00F2 }, { u"&oacute;", 0x00F3 }, { u"&ocirc;", 0x00F4 },
    { u"&otilde;", 0x00F5 }, { u"&ouml;", 0x00F6 },   { u"&divide;", 0x00F7 },
    { u"&oslash;", 0x00F8 }, { u"&ugrave;", 0x00F9 }, { u"&uacute;", 0x00FA },
    { u"&ucirc;", 0x00FB },  { u"&uuml;", 0x00FC },   { u"&yacute;", 0x00FD },
    { u"&thorn;", 0x00FE },  { u"&yuml;", 0x00FF },
};

void applyMarkupEntities(QString &text)
{
    for (const Replacement &row : kMarkupEntities) {
        const QStringView key(row.key);
        if (text.contains(key))
            text.replace(key.data(), key.size(), reinterpret_cast<const QChar *>(&row.value), 1);
    }
}

// The Latin-1 rows in one pass. That gives what applying them one after the
// other would: their keys cannot overlap (each is "&", a name, ";"), and no
// value (a non-ASCII character or a blank) can complete a new key.
void applyLatin1Entities(QString &text)
{
    static const QHash<QString, QChar> byName = [] {
        QHash<QString, QChar> names;
        for (const Replacement &row : kLatin1Entities)
            names.insert(QString::fromUtf16(row.key), QChar(row.value));
        return names;
    }();
    constexpr qsizetype longestKey = 8; // "&frac14;"

    QString out;
    qsizetype copied = 0;
    for (qsizetype amp = text.indexOf(QLatin1Char('&')); amp >= 0;
         amp = text.indexOf(QLatin1Char('&'), amp + 1)) {
        // Only as far as the longest name reaches: searching on to the next
        // ";" would rescan the same tail for every "&" of a long run.
        const qsizetype searchEnd = std::min(text.size(), amp + longestKey);
        qsizetype semicolon = -1;
        for (qsizetype at = amp + 1; at < searchEnd; ++at) {
            if (text[at] == QLatin1Char(';')) {
                semicolon = at;
                break;
            }
        }
        if (semicolon < 0)
            continue;
        const auto found = byName.constFind(text.mid(amp, semicolon - amp + 1));
        if (found == byName.constEnd())
            continue;
        out.append(QStringView(text).mid(copied, amp - copied));
        out.append(*found);
        copied = semicolon + 1;
        amp = semicolon;
    }
    if (copied == 0)
        return;
    out.append(QStringView(text).mid(copied));
    text = out;
}

} // namespace

QString TextCleanup::decodeCharacterEntitiesIn(const QString &text)
{
    if (text.isNull())
        return text;
    if (!text.contains(QLatin1Char('&')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\t')))
        return text;

    QString decoded = text;
    decoded.replace(QLatin1Char('\n'), QLatin1Char(' '));
    decoded.remove(QLatin1Char('\t'));
    // Every later row starts with "&", and no row creates one it did not
    // consume: nothing further can match without it.
    if (!decoded.contains(QLatin1Char('&')))
        return decoded;
    applyMarkupEntities(decoded);
    applyLatin1Entities(decoded);
    return decoded;
}

QString TextCleanup::flattenHTML(const QString &text)
{
    return flattenTagsInOnePass(text);
}

} // namespace tavik
