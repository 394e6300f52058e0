/*
 * Finds the next unread article for the next-unread command. It searches the arranged list from
 * the selected row and wraps to the top. When the list has none, it moves to the first sidebar row
 * below the selection that shows a badge.
 */
#include "app/NextUnreadArticle.h"

#include "reading/ArticleListModel.h"
#include "sync/Sidebar.h"

namespace tavik::NextUnreadArticle {

namespace {

constexpr qsizetype SidebarRowsLookedAt = 21;

} // namespace

qsizetype articleRow(const QList<ArticlePtr> &arranged, qsizetype selectedRow)
{
    // The search starts at the selected row itself, so a selected unread article is found again.
    const qsizetype start = selectedRow < 0 ? 0 : selectedRow;
    for (qsizetype row = start; row < arranged.size(); ++row) {
        if (arranged.at(row)->unread())
            return row;
    }
    // Example: unread rows 1 and 4 of six, with row 5 selected, give row 1 after the wrap.
    for (qsizetype row = 0; row < std::min(start, arranged.size()); ++row) {
        if (arranged.at(row)->unread())
            return row;
    }
    return -1;
}

qsizetype sidebarRow(const Sidebar &sidebar)
{
    const qsizetype selected = sidebar.selectedRow();
    if (selected < 0)
        return -1;
    // One pass over the rows, not one per row asked.
    const QList<Sidebar::Row> rows = sidebar.visibleRows();
    // Example: with row 3 selected among 10 rows, rows 4 to 9 are looked at; with 40 rows, rows 4
    // to 24.
    const qsizetype last = std::min(selected + SidebarRowsLookedAt, rows.size() - 1);
    for (qsizetype row = selected + 1; row <= last; ++row) {
        // Rows without a node are skipped.
        if (rows.at(row).node && rows.at(row).node->hasBadge())
            return row;
    }
    return -1;
}

void showNextUnreadArticle(ArticleListModel &list, Sidebar &sidebar,
                           const std::function<void(qsizetype row)> &scrollRowToVisible)
{
    // An empty article list does not move the sidebar either.
    if (list.count() == 0)
        return;
    const qsizetype row = articleRow(list.arrangedObjects(), list.selectedRow());
    if (row >= 0) {
        list.setSelectionIndexes({ row });
        if (scrollRowToVisible)
            scrollRowToVisible(row);
        return;
    }
    const qsizetype next = sidebarRow(sidebar);
    if (next >= 0)
        sidebar.selectRow(next);
}

} // namespace tavik::NextUnreadArticle
