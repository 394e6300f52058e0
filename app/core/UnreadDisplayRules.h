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

// The drawn badge: a star with the count in the icon's upper right corner.
// Rectangles have their origin at the top left, y down; the rule itself is
// kept in the y-up frame it was drawn in and turned once.
struct StarBadge
{
    // The star's square: side `size` at (x, y).
    double size = 0;
    double x = 0;
    double y = 0;
    // The count's text box (its measured width and height) at (textX, textY).
    double textX = 0;
    double textY = 0;

    friend bool operator==(const StarBadge &, const StarBadge &) = default;
};
// For an icon of w × h and a count text of tw × th.
StarBadge starBadge(double w, double h, double tw, double th);

} // namespace UnreadDisplayRules

} // namespace tavik
