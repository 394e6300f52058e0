#pragma once

#include <QImage>

namespace tavik {

// The drawn unread badge: the program's icon with a star carrying the count
// in its upper right corner, the window's icon while "showclassicbadge" is
// off.
namespace StarBadgeIcon {

// The star the count sits on.
QImage unreadStar();
// `original` unchanged for a count of 0 or with `showIconBadge` off.
QImage drawnIcon(const QImage &original, int count, bool showIconBadge);

} // namespace StarBadgeIcon

} // namespace tavik
