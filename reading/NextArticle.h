#pragma once

#include <QList>
#include <functional>
#include <optional>

namespace tavik {

// Where the next-article commands go: further down the article being read,
// the next row, or the next unread article (of this list, else of a stream
// a little further down the sidebar).
namespace NextArticle {

// The reading view still has more below what it shows (all in CSS pixels).
bool previewHasMoreBelow(double visibleTop, double visibleHeight, double documentHeight);

// The first unread row at or after `selectedRow` (the top when none is
// selected), else the first unread row from the top; none when no row is
// unread. The selected article counts while it is still unread.
std::optional<qsizetype> nextUnreadRow(const QList<bool> &unreadByRow, qsizetype selectedRow);

// How many sidebar rows below the selection are looked at for a badge.
constexpr qsizetype SidebarRowsLookedAt = 21;
// The first of the sidebar rows below `firstSelectedRow` (at most
// SidebarRowsLookedAt of them, within `rowCount`) whose node has a badge.
std::optional<qsizetype> nextBadgedSidebarRow(qsizetype firstSelectedRow, qsizetype rowCount,
                                              const std::function<bool(qsizetype row)> &hasBadge);

} // namespace NextArticle
} // namespace tavik
