/*
 * Cuts a long text in place by replacing its excess characters with one ellipsis.
 */
#include "reading/TextTruncation.h"

namespace tavik {

QString &truncateString(QString &text, quint32 maximum, qint32 mode)
{
    if (quint64(text.size()) <= maximum)
        return text;
    static const QString ellipsis(QChar(0x2026));
    const qsizetype position = mode == 0 ? 0 : (mode == 2 ? qsizetype(maximum) : qsizetype(maximum / 2));
    // Length 10, maximum 4, mode 1: characters 2 to 7 become "…", leaving 5.
    text.replace(position, text.size() - qsizetype(maximum), ellipsis);
    return text;
}

} // namespace tavik
