#include "sharing/twitter/TweetText.h"

#include <algorithm>
#include <vector>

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

namespace {

bool isSubsequence(QStringView part, QStringView whole)
{
    qsizetype next = 0;
    for (const QChar unit : whole) {
        if (next < part.size() && part[next] == unit)
            ++next;
    }
    return next == part.size();
}

// The units of `after` outside a longest common subsequence with `before`.
// Quadratic: callers keep both short.
qsizetype unitsAdded(QStringView before, QStringView after)
{
    // An edit touches one place: what differs between the common ends is
    // usually a few units.
    while (!before.isEmpty() && !after.isEmpty() && before.front() == after.front()) {
        before = before.sliced(1);
        after = after.sliced(1);
    }
    while (!before.isEmpty() && !after.isEmpty() && before.back() == after.back()) {
        before.chop(1);
        after.chop(1);
    }
    std::vector<qsizetype> common(before.size() + 1, 0);
    for (const QChar unit : after) {
        qsizetype diagonal = 0;
        for (qsizetype i = 0; i < before.size(); ++i) {
            const qsizetype above = common[i + 1];
            common[i + 1] = unit == before[i] ? diagonal + 1 : std::max(common[i], above);
            diagonal = above;
        }
    }
    return after.size() - common.back();
}

} // namespace

bool TweetText::allowsChange(QStringView before, QStringView after)
{
    if (isSubsequence(after, before))
        return true;
    // Something is added: a text already at the limit, or one that ends
    // past it, refuses without counting (a pasted megabyte is never
    // compared unit by unit).
    if (before.size() >= Limit || after.size() > Limit)
        return false;
    return allowsEdit(before.size(), unitsAdded(before, after));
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
