#pragma once

#include "data/records/Article.h"

#include <functional>

namespace tavik {

class ArticleListModel;
class Sidebar;

// Space at the end of an article and the next-unread command: the next
// unread article of the list, else the next sidebar row that has unread
// items.
namespace NextUnreadArticle {

// The first unread article at or after the selected row (0 when none), else
// the first unread one from the top; -1 when the list has none.
qsizetype articleRow(const QList<ArticlePtr> &arranged, qsizetype selectedRow);
// The first of the (up to 21) rows below the selected one whose node has a
// badge; -1 without a selection or such a row.
qsizetype sidebarRow(const Sidebar &sidebar);

void showNextUnreadArticle(ArticleListModel &list, Sidebar &sidebar,
                           const std::function<void(qsizetype row)> &scrollRowToVisible);

} // namespace NextUnreadArticle

} // namespace tavik
