#include "app/core/UnreadDisplayRules.h"

#include <QCoreApplication>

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
    if (count == 0)
        return { QStringLiteral("01rss"), QString() };
    return { colored ? QStringLiteral("01rsson") : QStringLiteral("01rss"),
             withNumber ? QString::number(count) : QString() };
}

int statusItemCount(int numberOfUnread, const std::function<int()> &unreadCountFromDatabase)
{
    if (numberOfUnread >= DatabaseCountFrom)
        return std::max(0, unreadCountFromDatabase());
    return std::max(0, numberOfUnread);
}

QString hudListLabel(int numberOfUnread, const std::function<int()> &unreadCountFromDatabase)
{
    if (numberOfUnread <= 0)
        return tr("0 unread");
    if (numberOfUnread >= LargestShownCount)
        return tr("1000 unread");
    const int count
        = numberOfUnread >= DatabaseCountFrom ? unreadCountFromDatabase() : numberOfUnread;
    return tr("%1 unread").arg(count);
}

} // namespace tavik::UnreadDisplayRules
