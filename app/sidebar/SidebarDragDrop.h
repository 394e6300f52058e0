#pragma once

#include "app/core/SidebarDropRules.h"
#include "data/records/Article.h"
#include "sync/SidebarNode.h"

#include <QByteArray>
#include <QString>
#include <functional>

class QMimeData;
class QObject;
class QWidget;

namespace tavik {

class Sidebar;

// What a drop on the sidebar asks of the window. A drop whose handler is not
// set is refused.
struct SidebarDropHandlers
{
    // An archived article dropped on Starred, Liked or Shared Items.
    std::function<void(const SidebarNodePtr &target, const QByteArray &archivedArticle)>
        articleDropped;
    // A feed row dropped on a folder or tag.
    std::function<void(const SidebarNodePtr &target, const SidebarNodePtr &dragged)>
        manageSubscriptionDrop;
    // A feed row dragged out of the window, leaving the folder above it.
    std::function<void(const SidebarNodePtr &folder, const SidebarNodePtr &dragged)>
        manageSubscriptionDropOutside;
};

// The sidebar's drags and drops. Drags carry a row's key (or an archived
// article) in types of our own, and a drop is taken only when its drag began
// in one of this window's views: nothing from outside the process reaches
// the account.
class SidebarDragDrop
{
public:
    static inline const QString NodeMimeType = QStringLiteral("application/x-tavik-sidebar-node");
    static inline const QString ArticleMimeType = QStringLiteral("application/x-tavik-article");

    // The article an article drag carries; null for anything else. Only an
    // article and its comments and annotations are ever decoded.
    static ArticlePtr draggedArticle(const QByteArray &archivedArticle);

    // Drags are taken from the views of `sidebarView`'s window.
    SidebarDragDrop(Sidebar &sidebar, QWidget *sidebarView);

    void setHandlers(SidebarDropHandlers handlers) { m_handlers = std::move(handlers); }
    const SidebarDropHandlers &handlers() const { return m_handlers; }

    // The drag data for a row; null when the row may not be dragged.
    QMimeData *mimeDataFor(const SidebarNodePtr &node);
    // After a drag of `dragged` from visible row `draggedRow` ended outside
    // the window: the feed leaves the nearest folder above it.
    void dragEndedOutside(const SidebarNodePtr &dragged, qsizetype draggedRow);

    // The decision for a drop of `data` from `source` on `proposed` (null:
    // outside every row) at gap `childIndex` (-1: on the row); operation
    // None refuses it, so does a missing handler.
    SidebarDropRules::Decision validate(const QMimeData &data, const QObject *source,
                                        const SidebarNodePtr &proposed, qsizetype childIndex) const;
    // Carries a drop out; false when it was refused.
    bool accept(const QMimeData &data, const QObject *source, const SidebarNodePtr &proposed,
                qsizetype childIndex);

    // How far up a drag out of the window looks for the folder it leaves.
    static constexpr int FolderSearchRows = 50;

private:
    bool fromOwnView(const QObject *source) const;

    Sidebar &m_sidebar;
    QWidget *m_ownViews;
    SidebarDropHandlers m_handlers;
    // The row of the drag under way (this process's drags only).
    SidebarNodePtr m_dragged;
};

} // namespace tavik
