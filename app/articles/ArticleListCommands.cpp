/*
 * Connects the article list's commands to the model, table, sidebar and likers view. The
 * constructor creates a LikersView and a LikersLookup that fetches through the connector and shows
 * its answer in that view. It also connects selection changes, table clicks and the table's drag
 * data. A selection change hides the old likers and starts a lookup for the new first selection.
 * The next-article commands first page the preview down while more remains below, otherwise they
 * move in the list. Drops on the Starred, Liked and Shared sidebar rows set and mark the article.
 */
#include "app/articles/ArticleListCommands.h"

#include "app/sidebar/SidebarDragDrop.h"
#include "data/reader/GoogleConnector.h"
#include "data/reader/ReaderEndpoints.h"
#include "platform/KeyedUnarchiver.h"
#include "reading/ArticleListController.h"
#include "reading/ArticleListModel.h"
#include "reading/ArticlePasteboard.h"
#include "reading/ArticleStateActions.h"
#include "reading/LikersLookup.h"
#include "reading/NextArticle.h"
#include "reading/ui/ArticlesTableView.h"
#include "reading/ui/LikersView.h"
#include "support/http/Endpoints.h"
#include "sync/Sidebar.h"

#include <QMimeData>
#include <QPointer>

namespace tavik {

ArticleListCommands::ArticleListCommands(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_likersView(new LikersView(m_parts.likersParent))
{
    // Copied into the fetch so the lookup keeps the connector alive; a null connector answers with
    // an empty string.
    std::shared_ptr<GoogleConnector> connector = m_parts.connector;
    // The view belongs to the window, which may go first.
    QPointer<LikersView> view = m_likersView;
    m_likers = std::make_unique<LikersLookup>(
        [connector](const QString &itemId) {
            return connector ? connector->getLikesForPost(itemId) : QString();
        },
        [view](const QList<Liker> &likers) {
            if (view)
                view->showLikersOnMain(likers);
        });
    // A choice in the likers popdown opens that liker's page through likersPopdownClick.
    connect(m_likersView, &LikersView::likersPopdownClick, this,
            &ArticleListCommands::likersPopdownClick);
    // selectionChanged reads m_parts.list without a check, so it must only be reached through this
    // connection, which exists only when a list was given.
    if (m_parts.list)
        connect(m_parts.list, &ArticleListModel::selectionChanged, this,
                &ArticleListCommands::selectionChanged);
    if (ArticlesTableView *table = m_parts.table) {
        connect(table, &ArticlesTableView::articleClicked, this,
                &ArticleListCommands::doTableClick);
        // The table asks this object for drag data, passing the dragged rows.
        table->setDragDataProvider(
            [this](const QList<int> &rows) { return dragDataForRows(rows); });
    }
}

// If the window already deleted the view, the QPointer is null and nothing is deleted twice.
ArticleListCommands::~ArticleListCommands()
{
    // Without a place in a window the view is ours.
    if (m_likersView && !m_likersView->parentWidget())
        delete m_likersView.data();
}

LikersView *ArticleListCommands::likersView() const
{
    return m_likersView.data();
}

// --- Clicks and likers ------------------------------------------------------------------------

void ArticleListCommands::doTableClick(int row, const QString &columnIdentifier)
{
    // The likers are cleared on every click, even when no state action follows.
    if (m_likersView)
        m_likersView->clearLikers();
    ArticleListModel *list = m_parts.list;
    // A click with nothing selected, or without state actions, changes nothing else.
    if (!list || list->selectedRow() < 0 || !m_parts.actions)
        return;
    // A null article for the row skips the action.
    if (const ArticlePtr article = list->arrangedObjectAt(row))
        m_parts.actions->doTableClick(columnIdentifier, article);
}

void ArticleListCommands::selectionChanged()
{
    const QList<ArticlePtr> selected = m_parts.list->selectedObjects();
    // The likers shown are the article's before; they go at once, ahead of
    // the new lookup, so that its answer still shows. The answer for the
    // article before is dropped.
    if (m_likersView)
        m_likersView->hideLikers();
    // Forgetting drops any pending answer for the previous article. Otherwise the lookup is keyed
    // by the first selected article's postID.
    if (selected.isEmpty())
        m_likers->forget();
    else
        m_likers->showLikers(selected.first()->postID());
}

void ArticleListCommands::hideLikers()
{
    // Forgetting first means a late answer for the old list cannot reappear after the view hides.
    m_likers->forget();
    if (m_likersView)
        m_likersView->hideLikers();
}

QUrl ArticleListCommands::likerPageUrl(const QString &userId)
{
    // The user id is percent-encoded as one path segment. For example, "a b/c" becomes
    // "/reader/shared/a%20b%2Fc".
    return Endpoints::url(ReaderEndpoints::Reader,
                          QStringLiteral("/reader/shared/")
                              + QString::fromLatin1(QUrl::toPercentEncoding(userId)));
}

void ArticleListCommands::likersPopdownClick(const Liker &liker)
{
    // An empty user id, or no opener, does nothing.
    if (liker.userId.isEmpty() || !m_parts.openUrlInTab)
        return;
    m_parts.openUrlInTab(likerPageUrl(liker.userId));
}

// --- Next article -------------------------------------------------------------------------------

bool ArticleListCommands::previewHasMoreBelow() const
{
    if (!m_parts.previewState)
        return false;
    // Without a loaded document the preview never counts as having more below, so the commands
    // move straight to another row.
    const KeyMap::Context state = m_parts.previewState();
    return state.previewHasDocument
        && NextArticle::previewHasMoreBelow(state.visibleTop, state.visibleHeight,
                                            state.documentHeight);
}

void ArticleListCommands::jumpToNextArticle()
{
    // Each call either scrolls the preview one page or moves one row, never both. Repeated presses
    // read the article to its end before advancing.
    if (previewHasMoreBelow()) {
        if (m_parts.scrollPreviewPageDown)
            m_parts.scrollPreviewPageDown();
        return;
    }
    // Moves the table selection one row forward.
    if (m_parts.controller)
        m_parts.controller->moveInArticleTable(1);
}

void ArticleListCommands::jumpToNextUnreadArticle()
{
    if (previewHasMoreBelow()) {
        if (m_parts.scrollPreviewPageDown)
            m_parts.scrollPreviewPageDown();
        return;
    }
    // Once the preview is at its end, the selection jumps to an unread row instead of the next
    // row.
    showNextUnreadArticle();
}

void ArticleListCommands::showNextUnreadArticle()
{
    ArticleListModel *list = m_parts.list;
    if (!list || list->count() == 0)
        return;
    QList<bool> unread;
    unread.reserve(list->count());
    // Null articles count as read, so the flags stay aligned with the arranged rows.
    for (const ArticlePtr &article : list->arrangedObjects())
        unread.append(article && article->unread());
    // The helper receives the flags and the current selected row. A row it returns is selected and
    // scrolled into view.
    if (const auto row = NextArticle::nextUnreadRow(unread, list->selectedRow())) {
        list->setSelectionIndexes({ *row });
        if (m_parts.scrollRowToVisible)
            m_parts.scrollRowToVisible(*row);
        return;
    }
    // Reached only when the list has no unread row to go to; the search then moves to the sidebar.
    Sidebar *sidebar = m_parts.sidebar;
    if (!sidebar)
        return;
    const QList<Sidebar::Row> rows = sidebar->visibleRows();
    const auto badged = NextArticle::nextBadgedSidebarRow(
        sidebar->selectedRow(), rows.size(),
        [&rows](qsizetype row) { return rows.at(row).node && rows.at(row).node->hasBadge(); });
    // When no badged row is found, the sidebar selection stays as it is.
    if (badged)
        sidebar->selectRow(*badged);
}

// --- Drags
// ------------------------------------------------------------------------------------------

QMimeData *ArticleListCommands::dragDataForRows(const QList<int> &rows) const
{
    // Only the first dragged row is used; the rest of a multi-row drag is ignored. The QMimeData
    // is returned without a parent for the caller to take.
    if (rows.isEmpty() || !m_parts.list)
        return nullptr;
    const ArticlePtr article = m_parts.list->arrangedObjectAt(rows.first());
    if (!article)
        return nullptr;
    auto *data = new QMimeData;
    ArticlePasteboard::write(*data, article, SidebarDragDrop::ArticleMimeType);
    return data;
}

bool ArticleListCommands::articleDropped(const QString &targetKey,
                                         const QByteArray &archivedArticle)
{
    ArticleStateActions *actions = m_parts.actions;
    if (!actions)
        return false;
    // Member pointers let the three targets share one decode-and-apply path: each target sets its
    // state on the article, then marks it.
    void (ArticleStateActions::*setItem)(const ArticlePtr &) = nullptr;
    void (ArticleStateActions::*markItem)(const ArticlePtr &) = nullptr;
    // Exact key comparison. Any other row returns false before the archived data is even decoded.
    if (targetKey == QLatin1String("user/-/state/com.google/starred")) {
        setItem = &ArticleStateActions::setItemAsFavor;
        markItem = &ArticleStateActions::markItemAsFavor;
    } else if (targetKey == QLatin1String("user/-/state/com.google/like")) {
        setItem = &ArticleStateActions::setItemAsLike;
        markItem = &ArticleStateActions::markItemAsLike;
    } else if (targetKey == QLatin1String("user/-/state/com.google/broadcast")) {
        setItem = &ArticleStateActions::setItemAsShare;
        markItem = &ArticleStateActions::markItemAsShare;
    } else {
        return false;
    }
    const ArticlePtr article = SidebarDragDrop::draggedArticle(archivedArticle);
    // Undecodable data, or an article without a post id, is refused and changes nothing.
    if (!article || article->postID().isEmpty())
        return false;
    (actions->*setItem)(article);
    (actions->*markItem)(article);
    return true;
}

void ArticleListCommands::acceptDropsOn(SidebarDragDrop &dragDrop)
{
    // The existing handlers are copied, so only the article handler is replaced and the sidebar's
    // other drops keep working.
    SidebarDropHandlers handlers = dragDrop.handlers();
    QPointer<ArticleListCommands> self = this;
    // The QPointer turns drops after this object is destroyed into no-ops. A null target is
    // ignored, and the bool result is discarded.
    handlers.articleDropped = [self](const SidebarNodePtr &target, const QByteArray &archived) {
        if (self && target)
            self->articleDropped(target->nodeKey(), archived);
    };
    dragDrop.setHandlers(std::move(handlers));
}

} // namespace tavik
