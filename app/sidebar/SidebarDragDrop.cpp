/*
 * Decides on and carries out sidebar drops for the view. mimeDataFor starts a row drag and
 * remembers the dragged node, and validate checks each hover against the drag's origin, its MIME
 * type and SidebarDropRules. accept validates once more and calls the matching handler.
 * dragEndedOutside handles a row dragged out of the window by searching upward for a folder.
 * Handlers are optional callbacks, and a missing one makes the related drop refused.
 */
#include "app/sidebar/SidebarDragDrop.h"

#include "platform/KeyedUnarchiver.h"
#include "sync/Sidebar.h"

#include <QApplication>
#include <QMimeData>
#include <QWidget>

namespace tavik {

ArticlePtr SidebarDragDrop::draggedArticle(const QByteArray &archivedArticle)
{
    return KeyedUnarchiver::unarchiveObjectOfClass<Article>(archivedArticle,
                                                            { QStringLiteral("Article"),
                                                              QStringLiteral("ArtComment"),
                                                              QStringLiteral("ArtAnnotation") });
}

namespace {

SidebarDropRules::Captions captions()
{
    return {
        QApplication::translate("Sidebar", "YOUR STUFF"),
        QApplication::translate("Sidebar", "Starred Items"),
        QApplication::translate("Sidebar", "Liked Items"),
        QApplication::translate("Sidebar", "Shared Items"),
    };
}

} // namespace

SidebarDragDrop::SidebarDragDrop(Sidebar &sidebar, QWidget *ownViews)
    : m_sidebar(sidebar)
    , m_ownViews(ownViews)
{ }

QMimeData *SidebarDragDrop::mimeDataFor(const SidebarNodePtr &node)
{
    if (!node || !node->isDraggable())
        return nullptr;
    // Remembered so validate can check that a node drop carries the key of this drag.
    m_dragged = node;
    auto *data = new QMimeData;
    data->setData(NodeMimeType, node->nodeKey().toUtf8());
    return data;
}

bool SidebarDragDrop::fromOwnView(const QObject *source) const
{
    // Qt names the source only for drags that began in this process.
    const auto *widget = qobject_cast<const QWidget *>(source);
    // Sources are compared by top-level window, so any view in the sidebar's window qualifies;
    // with no view given, every drop is refused.
    return widget && m_ownViews && widget->window() == m_ownViews->window();
}

SidebarDropRules::Decision SidebarDragDrop::validate(const QMimeData &data, const QObject *source,
                                                     const SidebarNodePtr &proposed,
                                                     qsizetype childIndex) const
{
    if (!fromOwnView(source))
        return {};
    if (data.hasFormat(ArticleMimeType)) {
        if (!m_handlers.articleDropped)
            return {};
        return SidebarDropRules::validateDrop(SidebarDropRules::Payload::Article, proposed,
                                              childIndex, nullptr, captions());
    }
    if (!data.hasFormat(NodeMimeType) || !m_dragged
        || QString::fromUtf8(data.data(NodeMimeType)) != m_dragged->nodeKey())
        return {};
    // A node drag under way ends any rename marked on the store.
    m_sidebar.setIsEditing(0);
    const SidebarDropRules::Decision decision = SidebarDropRules::validateDrop(
        SidebarDropRules::Payload::SidebarNode, proposed, childIndex, m_dragged, captions());
    // A drop outside every row is the drag out of the window, which the drag's
    // end handles; here only drops on rows count.
    if (decision.operation != SidebarDropRules::Copy || !m_handlers.manageSubscriptionDrop)
        return {};
    return decision;
}

bool SidebarDragDrop::accept(const QMimeData &data, const QObject *source,
                             const SidebarNodePtr &proposed, qsizetype childIndex)
{
    const SidebarDropRules::Decision decision = validate(data, source, proposed, childIndex);
    // The decision is computed again at drop time rather than reused from the last hover, and a
    // decision without a target node is refused too.
    if (decision.operation == SidebarDropRules::None || !decision.target)
        return false;
    if (data.hasFormat(ArticleMimeType))
        m_handlers.articleDropped(decision.target, data.data(ArticleMimeType));
    else
        m_handlers.manageSubscriptionDrop(decision.target, m_dragged);
    return true;
}

void SidebarDragDrop::dragEndedOutside(const SidebarNodePtr &dragged, qsizetype draggedRow)
{
    // Row 0 has no row above it, so there is nothing to search.
    if (!dragged || !m_handlers.manageSubscriptionDropOutside || draggedRow < 1)
        return;
    // Looks at most FolderSearchRows rows up and stops at row 0: dragged from row 60 it checks
    // rows 59 down to 10, from row 3 only rows 2, 1 and 0; the first folder found is the one left.
    for (qsizetype row = draggedRow - 1; row >= 0 && row >= draggedRow - FolderSearchRows; --row) {
        const SidebarNodePtr node = m_sidebar.itemAtRow(row).node;
        if (node && node->nodeType() == SidebarNode::Folder) {
            m_handlers.manageSubscriptionDropOutside(node, dragged);
            return;
        }
    }
}

} // namespace tavik
