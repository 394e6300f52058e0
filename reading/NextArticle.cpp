/*
 * Pure index arithmetic for the next-article commands: each function gets plain numbers or a
 * per-row predicate from its caller and answers a position or a yes/no, touching no view or model.
 */
#include "reading/NextArticle.h"

namespace tavik::NextArticle {

namespace {

// How close to the end of the page counts as being there.
constexpr double EdgeSlack = 2.0;

} // namespace

bool previewHasMoreBelow(double visibleTop, double visibleHeight, double documentHeight)
{
    // With top 100, height 500 and a 603-pixel document, 600 < 601 answers true; at 602 the
    // two-pixel slack answers false.
    return visibleTop + visibleHeight < documentHeight - EdgeSlack;
}

std::optional<qsizetype> nextUnreadRow(const QList<bool> &unreadByRow, qsizetype selectedRow)
{
    const qsizetype start = selectedRow < 0 ? 0 : selectedRow;
    for (qsizetype row = start; row < unreadByRow.size(); ++row) {
        if (unreadByRow.at(row))
            return row;
    }
    // Wraps to the rows above the start; min() keeps a start past the end from reading beyond the
    // list.
    for (qsizetype row = 0; row < std::min(start, unreadByRow.size()); ++row) {
        if (unreadByRow.at(row))
            return row;
    }
    return std::nullopt;
}

std::optional<qsizetype> nextBadgedSidebarRow(qsizetype firstSelectedRow, qsizetype rowCount,
                                              const std::function<bool(qsizetype row)> &hasBadge)
{
    if (firstSelectedRow < 0)
        return std::nullopt;
    const qsizetype last = std::min(firstSelectedRow + SidebarRowsLookedAt, rowCount - 1);
    for (qsizetype row = firstSelectedRow + 1; row <= last; ++row) {
        if (hasBadge(row))
            return row;
    }
    return std::nullopt;
}

} // namespace tavik::NextArticle
