#include "sharing/twitter/TweetText.h"

#include <algorithm>

namespace tavik {

QString TweetText::leftUnits(const QString &text, qsizetype count)
{
    count = std::max<qsizetype>(count, 0);
    if (count >= text.size())
        return text;
    if (count > 0 && text.at(count - 1).isHighSurrogate() && text.at(count).isLowSurrogate())
        --count;
    return text.left(count);
}

QString TweetText::composeText(const QString &text, const QString &shortLink)
{
    QString shown = text.isNull() ? QStringLiteral("") : text;
    if (shown.size() + shortLink.size() >= 138)
        shown = leftUnits(shown, 135 - shortLink.size()) + QStringLiteral("...");
    // A link too long to leave room for the dots would otherwise be cut by
    // the send, unseen.
    return leftUnits(shown + QStringLiteral("  ") + shortLink, Limit);
}

QString TweetText::withoutLink(const QString &text, const QString &shortLink)
{
    if (shortLink.isEmpty())
        return text;
    QString result = text;
    result.remove(shortLink, Qt::CaseInsensitive);
    return result;
}

QString TweetText::withLink(const QString &text, const QString &shortLink)
{
    QString shown = text;
    if (shown.size() + 1 + shortLink.size() > Limit)
        shown = leftUnits(shown, 139 - shortLink.size());
    return leftUnits(shown + QLatin1Char(' ') + shortLink, Limit);
}

} // namespace tavik
