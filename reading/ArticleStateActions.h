#pragma once

#include "data/records/Article.h"
#include "data/records/SubscriptionObject.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace tavik {

class ArticleListModel;
class GoogleConnector;
class OperationQueue;
class Sidebar;
struct BadgeCorrectionInput;

// One change of an article's flags, and its opposite.
enum class ArticleStateChange { Read, UnRead, Favor, UnFavor, Like, UnLike, Share, UnShare };

// How one change is carried out: the store column and value, whether the
// undo entry comes before the announcement, what undo runs and is named,
// and the service write.
struct ArticleStateChangeRow
{
    ArticleStateChange change;
    ArticleStateChange inverse;
    const char *column;
    bool value;
    bool undoBeforeNotice;
    const char *undoName;
    bool (GoogleConnector::*serviceCall)(const ArticlePtr &);
};
const ArticleStateChangeRow &articleStateChangeRow(ArticleStateChange change);

// What the marking reaches of the window; everything here runs on the main
// thread. Unset members are skipped, so the core also runs without a window.
struct ArticleStateContext
{
    Sidebar *sidebar = nullptr;
    ArticleListModel *list = nullptr;
    std::function<QString()> currentFeed;
    std::function<QList<SubscriptionObjectPtr>()> allSubscriptions;
    std::function<void(int)> showUnreadOnIconAndTitle;
    // Adds an entry to the window's undo stack whose first redo does nothing
    // (the change has just been made).
    std::function<void(const QString &name, std::function<void()> undo, std::function<void()> redo)>
        registerUndo;
    // The object "wouldyoureloadsidebarplease" carries.
    QVariant reloadSidebarObject;
};

// Marks articles read, unread, starred, liked and shared: the store row,
// the announcement that makes every live copy re-read its flags, the undo
// entry, the badge correction and the service write.
//
// Changes run in the user's order on one serial worker, so the window never
// waits for the store; their service writes follow, in the same order, on a
// second serial worker, so a slow or absent network delays no local change
// and a read followed quickly by an unread reaches the service in that order.
class ArticleStateActions
{
public:
    explicit ArticleStateActions(std::shared_ptr<GoogleConnector> connector);
    // Finishes what is queued (drops it once quitting has begun).
    ~ArticleStateActions();

    // Main thread, before any change is asked for.
    void setContext(ArticleStateContext context);

    // --- Store writers (any thread; nothing for a null article) -------------------
    static void setReadStateForArticle(const ArticlePtr &article, bool unread);
    static void setLikeStateForArticle(const ArticlePtr &article, bool like);
    static void setStarredStateForArticle(const ArticlePtr &article, bool favored);
    static void setSharedStateForArticle(const ArticlePtr &article, bool shared);

    // --- In memory (main thread) ------------------------------------------------------
    static void setArtRead(const ArticlePtr &article);
    static void setArtUnRead(const ArticlePtr &article);
    // Sets the flag on every listed copy of the article.
    void setItemAsFavor(const ArticlePtr &article);
    void setItemAsLike(const ArticlePtr &article);
    void setItemAsShare(const ArticlePtr &article);

    // --- Workers (any thread; queued, they return at once) ---------------------------
    void markItemAsRead(const ArticlePtr &article) { perform(ArticleStateChange::Read, article); }
    // For a copy kept apart from the list (a notice's, the tray pop-up's),
    // whose flags may be older than the store's: marks read only while the
    // stored article is unread, so a read already counted is not counted
    // again.
    void markStoredUnreadItemAsRead(const ArticlePtr &article);
    void markItemAsUnRead(const ArticlePtr &article)
    {
        perform(ArticleStateChange::UnRead, article);
    }
    void markItemAsFavor(const ArticlePtr &article) { perform(ArticleStateChange::Favor, article); }
    void markItemAsUnFavor(const ArticlePtr &article)
    {
        perform(ArticleStateChange::UnFavor, article);
    }
    void markItemAsLike(const ArticlePtr &article) { perform(ArticleStateChange::Like, article); }
    void markItemAsUnLike(const ArticlePtr &article)
    {
        perform(ArticleStateChange::UnLike, article);
    }
    void markItemAsShare(const ArticlePtr &article) { perform(ArticleStateChange::Share, article); }
    void markItemAsUnShare(const ArticlePtr &article)
    {
        perform(ArticleStateChange::UnShare, article);
    }
    // The note goes with the share; only an accepted share marks the article
    // shared (in memory), and a refused one is not queued for replay.
    void markItemAsShareWithNote(const ArticlePtr &article, const QString &note);
    // Tells the service the article's link was followed.
    void markItemAsClicked(const ArticlePtr &article);
    void perform(ArticleStateChange change, const ArticlePtr &article);

    // --- The user's toggles ---------------------------------------------------------------
    // Toolbar, menu and context menu: the opposite of the article's flag.
    void toggleFavor(const ArticlePtr &article);
    void toggleLike(const ArticlePtr &article);
    void toggleShare(const ArticlePtr &article);
    // The context menu's and the unread column's item: only a read article
    // that is still fresh turns unread; nothing else changes.
    void articlesTableMenuUnreadAction(const ArticlePtr &article);
    // The main menu's item: read turns unread and unread read.
    void mainMenuArticlesUnreadAction(const ArticlePtr &article);
    // A click in the list: the unread and star columns act on the row.
    void doTableClick(const QString &columnIdentifier, const ArticlePtr &article);

    // --- Badges (main thread) ----------------------------------------------------------------
    void markItemAsReadSetSidebar(const ArticlePtr &article) { correctSidebar(article, true); }
    void markItemAsUnReadSetSidebar(const ArticlePtr &article) { correctSidebar(article, false); }

    // The postID without the item-id prefix (removed wherever it occurs, in
    // any case): what "updatedArticleWithID" carries.
    static QString shortItemId(const QString &postID);

    // Blocks until every queued change and service write has run; on the
    // main thread it serves the event loop meanwhile (workers wait for it).
    void waitUntilIdle();

private:
    void enqueueChange(ArticleStateChange change, const ArticlePtr &article, bool registerUndo);
    void runChange(ArticleStateChange change, const ArticlePtr &article, bool registerUndo);
    void enqueueService(std::function<void()> call);
    void registerUndo(const ArticleStateChangeRow &row, const ArticlePtr &article);
    void correctSidebar(const ArticlePtr &article, bool read);
    BadgeCorrectionInput badgeInput(const ArticlePtr &article) const;
    void setListedFlag(const ArticlePtr &article, void (Article::*setter)(bool));
    // Runs `fn` on the main thread later, unless this object is gone by then.
    void postToMain(std::function<void(ArticleStateActions &)> fn);

    std::shared_ptr<GoogleConnector> m_connector;
    ArticleStateContext m_context;
    // Reset (main thread) before the queues' work could reach a dead object:
    // posted main-thread calls check it first. Workers copy only the weak
    // handle, which never changes.
    std::shared_ptr<ArticleStateActions *> m_self;
    const std::weak_ptr<ArticleStateActions *> m_weakSelf;
    std::unique_ptr<OperationQueue> m_changes;
    std::unique_ptr<OperationQueue> m_serviceWrites;
};

} // namespace tavik
