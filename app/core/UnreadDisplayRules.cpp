/*
 * Turns the reading list's unread count into what each surface shows: window title, tray icon,
 * launcher badge and pop-up labels. Counts pass through shownCount or the database callback first,
 * and texts are translated in the "UnreadDisplay" context.
 */
#include "app/core/UnreadDisplayRules.h"

#include <QCoreApplication>
#include <algorithm>

namespace tavik::UnreadDisplayRules {

namespace {

constexpr qint64 LargestShownCount = 32760;
constexpr int DatabaseCountFrom = 1000;

QString tr(const char *text)
{
    return QCoreApplication::translate("UnreadDisplay", text);
}

} // namespace

int shownCount(qint64 count)
{
    // Negative counts and counts above 32760 both show as 0, which every caller treats as none.
    return count < 0 || count > LargestShownCount ? 0 : int(count);
}

QString windowTitle(int shown)
{
    const QString name = QStringLiteral("Tavik");
    if (shown <= 0)
        return name;
    return QStringLiteral("%1 -").arg(name) + tr(" (%1 unread)").arg(shown);
}

QString hudLabel(int shown)
{
    if (shown <= 0)
        return tr("0 unread");
    return QString::number(shown) + tr(" unread");
}

bool wantsStatusItem(qint64 showInDockMenu)
{
    return showInDockMenu != 1;
}

bool launcherCountVisible(qint64 showInDockMenu, bool showIconBadge, int shown)
{
    return showInDockMenu != 2 && showIconBadge && shown > 0;
}

StatusItemLook statusItemLook(quint32 count, bool colored, bool withNumber)
{
    // A count of zero always gets the plain image and no text, whatever the flags say.
    if (count == 0)
        return { QStringLiteral("01rss"), QString() };
    return { colored ? QStringLiteral("01rsson") : QStringLiteral("01rss"),
             withNumber ? QString::number(count) : QString() };
}

int statusItemCount(int numberOfUnread, const std::function<int()> &unreadCountFromDatabase)
{
    // From 1000 up, the database callback supplies the count, and a negative answer is raised to
    // 0.
    if (numberOfUnread >= DatabaseCountFrom)
        return std::max(0, unreadCountFromDatabase());
    return std::max(0, numberOfUnread);
}

QString hudListLabel(int numberOfUnread, const std::function<int()> &unreadCountFromDatabase)
{
    if (numberOfUnread <= 0)
        return tr("0 unread");
    // The callback is called only for counts from 1000 up to just below 32760.
    if (numberOfUnread >= LargestShownCount)
        return tr("1000 unread");
    const int count
        = numberOfUnread >= DatabaseCountFrom ? unreadCountFromDatabase() : numberOfUnread;
    return tr("%1 unread").arg(count);
}

// Example: w = h = 32, tw = 10, th = 12 gives s = 33, x = -1 and y = 0; the text sits at 12.5 in
// the y-up frame, giving textX 12.5 and textY 32 - 23.5 = 8.5.
StarBadge starBadge(double w, double h, double tw, double th)
{
    // The side is summed in single precision, as the badge always was.
    const double s = double(float(std::max(tw, th)) + 21.0f);
    // In the y-up frame the star sits at (w - s, h - s) and the text at
    // (w - s + s/2 - tw/2 + 2, h - s + s/2 - th/2 + 2), both by their
    // lower left corners.
    const double upX = w - s;
    const double upY = h - s;
    const double textUpX = upX + s / 2 - tw / 2 + 2.0;
    const double textUpY = upY + s / 2 - th / 2 + 2.0;
    // Turning to y-down subtracts each box's top edge from h, so the star's y is always 0.
    return { s, upX, h - (upY + s), textUpX, h - (textUpY + th) };
}

} // namespace tavik::UnreadDisplayRules
