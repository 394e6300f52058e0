// The toolbar's article items and what they reach of the window.
#include "app/articles/ArticleListCommands.h"
#include "app/articles/ArticleSheets.h"
#include "app/articles/ArticleToolbarItems.h"
#include "app/window/MainWindowController.h"
#include "app/articles/MarkAllReadCommand.h"
#include "app/articles/NotesSheet.h"
#include "app/sidebar/SubscriptionManager.h"
#include "app/tabs/TabsAndDownloads.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "reading/ArticleListModel.h"
#include "reading/ArticleStateActions.h"
#include "reading/ui/tabs/FakeModel.h"
#include "reading/ui/tabs/TabWebViewController.h"
#include "reading/ui/tabs/WebTabs.h"
#include "sync/Sidebar.h"

#include <QPointer>
#include <QTabWidget>
#include <QToolBar>

namespace tavik {

// Fills the toolbar items' hooks, each forwarding to one of the controller's helpers. It then
// creates the items on the window's toolbar, gives the mark-folder-read item to the subscriptions,
// and refreshes the items whenever the sidebar selection changes.
void MainWindowController::connectArticleToolbar()
{
    ArticleToolbarItems::Hooks hooks;
    hooks.selectedArticle = [this] { return selectedArticle(); };
    // A web tab's toggles act on the article the tab shows.
    hooks.currentArticle = [this] { return currentArticle(); };
    // m_stateActions keeps ownership; the toggle hooks hold only this raw pointer.
    ArticleStateActions *actions = m_stateActions.get();
    // Toggling unread goes through the same action as the main menu's item.
    hooks.toggleUnread
        = [actions](const ArticlePtr &article) { actions->mainMenuArticlesUnreadAction(article); };
    hooks.toggleFavor = [actions](const ArticlePtr &article) { actions->toggleFavor(article); };
    hooks.toggleShare = [actions](const ArticlePtr &article) { actions->toggleShare(article); };
    hooks.toggleLike = [actions](const ArticlePtr &article) { actions->toggleLike(article); };
    hooks.addComment
        = [this](const ArticlePtr &article) { m_articleSheets->openCommentSheet(article); };
    hooks.addNote = [this] { m_notesSheet->addNotesClicked(); };
    hooks.removeNote
        = [this](const ArticlePtr &article) { m_notesSheet->removeNoteClicked(article); };
    // Does nothing when no sidebar node is selected or when there is no mark-all command.
    hooks.markFeedRead = [this] {
        if (const SidebarNodePtr node = m_sidebar->selectedNode(); node && m_markAll)
            m_markAll->markAllArticlesReadMenu(node->nodeKey());
    };
    hooks.jumpToNextUnread = [this] { m_listCommands->jumpToNextUnreadArticle(); };

    // The toolbar is found by the object name MainWindowWidgets::build gives it, so the two names
    // must stay the same.
    auto *items = new ArticleToolbarItems(
        m_w.theWindow, m_w.theWindow->findChild<QToolBar *>(QStringLiteral("toolbar")),
        std::move(hooks), this);
    m_subscriptions->addMarkAllReadAction(items->markFolderReadItem);
    // The items may be gone by the time the posted task runs; the guard turns null then and the
    // call is skipped.
    QPointer<ArticleToolbarItems> guarded(items);
    NotificationCenter::defaultCenter().addObserver(
        items, QStringLiteral("sidebarSelectionChanges"), {}, [guarded](const Notification &) {
            // The notice is handled on the main thread, because the handler touches widgets.
            MainThread::post([guarded] {
                if (guarded)
                    guarded->sidebarSelectionChanged();
            });
        });
}

} // namespace tavik
