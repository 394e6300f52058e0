#pragma once

#include <QString>
#include <functional>

namespace tavik {

// What the unread count of the reading list looks like in the window title,
// the tray, the launcher entry and the tray's pop-up label.
namespace UnreadDisplayRules {

// Counts the sidebar could not badge are shown as none: negative ones (the
// "not yet known" -1 included) and any above 32760.
int shownCount(qint64 count);

// "Tavik", or "Tavik - (12 unread)".
QString windowTitle(int shown);
// "0 unread", or "12 unread".
QString hudLabel(int shown);

// Where the program shows itself, by "showInDockMenu": 0 window and tray,
// 1 window only, 2 tray only.
bool wantsStatusItem(qint64 showInDockMenu);
// Mode 2 has no launcher presence to badge.
bool launcherCountVisible(qint64 showInDockMenu, bool showIconBadge, int shown);

// The tray icon for a count: its image name and the text shown with it.
struct StatusItemLook
{
    QString image;
    QString title;
};
StatusItemLook statusItemLook(quint32 count, bool colored, bool withNumber);

// The tray's count: the last known one, or from 1000 up the database's,
// which the service's capped counts cannot give.
int statusItemCount(int numberOfUnread, const std::function<int()> &unreadCountFromDatabase);

// The count label of the tray's pop-up list, with the same caps.
QString hudListLabel(int numberOfUnread, const std::function<int()> &unreadCountFromDatabase);

} // namespace UnreadDisplayRules

} // namespace tavik
