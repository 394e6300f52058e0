#pragma once

#include <QString>

namespace tavik::test {

// The tag flattening rule taken literally: each tag found in the text, in
// order, replaced everywhere in the result so far. Slow on purpose; the
// one-pass flattening must give exactly this.
inline QString literalFlattenHTML(const QString &text)
{
    if (text.isNull())
        return text;
    QString flat = text;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('<'), at);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char('>'), open);
        if (close < 0)
            break;
        flat.replace(text.mid(open, close - open + 1), QStringLiteral(" "));
        at = close;
    }
    return flat;
}

} // namespace tavik::test
