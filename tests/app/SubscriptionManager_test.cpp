/*
 * Drives the whole main window, signed in to a local reader service that records requests and can
 * fail chosen paths, through the subscription flows. These cover unsubscribing, subscribing,
 * folder and tag membership by drop and by menu with undo and redo, article tags and comments,
 * notes, OPML export, a feed's website and inline renames. The fixture builds MainWindowController
 * off the desktop, waits for the first full cycle, an idle engine and the engine's own selection,
 * then takes the SubscriptionManager. Helpers read the shared database, the engine's state and the
 * service's account, so one action is checked in all three. Changes arrive asynchronously: a test
 * waits for the change, then for settle().
 */
#include "app/articles/ArticleSheets.h"
#include "app/articles/FeedWebsite.h"
#include "app/articles/NotesSheet.h"
#include "app/sidebar/OpmlExport.h"
#include "app/sidebar/SidebarItemModel.h"
#include "app/sidebar/SidebarView.h"
#include "app/sidebar/SubscriptionManager.h"
#include "app/window/MainWindowController.h"
#include "data/reader/GoogleConnector.h"
#include "data/records/ArtComment.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "reading/ArticleListController.h"
#include "reading/ArticleListModel.h"
#include "reading/DownloadManager.h"
#include "support/crypto/Keychain.h"
#include "sync/Sidebar.h"
#include "sync/SyncContext.h"
#include "sync/SyncEngine.h"
#include "tests/app/ReaderStandInTest.h"
#include "tests/common/Screenshot.h"
#include "tests/common/TestSupport.h"
#include "tests/reading/SlowedRename.h"
#include "tools/FormFields.h"
#include "tools/ReaderAccount.h"
#include "tools/ReaderRoute.h"
#include "tools/ReaderService.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tavik {
namespace {

using test::spinUntil;

// The path of the service's subscription edit call, used both to inject failures into it and to
// read back the requests sent to it.
const QByteArray SubscriptionEdit = "/reader/api/0/subscription/edit";

// The real window signed in to the stand-in, its first cycle done.
class SubscriptionManagerTest : public test::ReaderStandInTest
{
protected:
    void SetUp() override
    {
        ReaderStandInTest::SetUp();
        if (HasFatalFailure())
            return;
        // The options keep the window off the desktop: there are no launch modifiers, quit and
        // openUrl do nothing, detached launches report success, and neither the file logger nor
        // the timer threads start.
        MainWindowController::Options options;
        options.launchModifiers = [] { return Qt::KeyboardModifiers(); };
        options.quit = [] {};
        options.launchDetached = [](const QString &) { return true; };
        options.openUrl = [](const QUrl &) {};
        options.installFileLogger = false;
        options.startTimerThreads = false;
        m_controller = std::make_unique<MainWindowController>(options);
        // Ready means the reading-list row exists, the full cache cycle is no longer running and
        // the articles table holds rows.
        ASSERT_TRUE(spinUntil(
            [this] {
                return m_controller->sidebar().nodeForKey(SyncContext::ReadingList) != nullptr
                    && !m_controller->engine().fullCacheCycle().isRunning()
                    && count(QStringLiteral("select count(*) from articles")) > 0;
            },
            120000));
        // The engine must be idle too, so no sync work from the first cycle overlaps what the test
        // does next.
        ASSERT_TRUE(spinUntil([this] { return m_controller->engine().isIdle(); }, 60000));
        // The engine selects the saved row a moment after the tree is built;
        // a test's own selection must come after that, or the menus act on
        // the saved row instead.
        ASSERT_TRUE(
            spinUntil([this] { return m_controller->sidebar().selectedNode() != nullptr; }, 30000));
        m_manager = m_controller->subscriptions();
        ASSERT_NE(m_manager, nullptr);
    }

    void TearDown() override
    {
        // The manager and the engine are given time to finish, so no running work ends after the
        // window it belongs to has gone.
        if (m_manager)
            spinUntil([this] { return m_manager->isIdle(); }, 30000);
        if (m_controller)
            spinUntil([this] { return m_controller->engine().isIdle(); }, 60000);
        // A reload's delayed selection of the saved row runs before the window goes.
        spinUntil([] { return false; }, 1000);
        // The controller goes before the base TearDown, so the window is gone before the service
        // it talks to.
        m_controller.reset();
        ReaderStandInTest::TearDown();
    }

    static int count(const QString &sql, const QVariantList &parameters = {})
    {
        // Returns the first column of the first row as an int, or 0 when the query gives no rows;
        // every caller passes a count(*) query.
        const EGODatabaseResult result
            = SQLiteWrapper::sharedManager().executeQuery(sql, parameters);
        return result.count() == 0 ? 0 : result.rowAtIndex(0).stringForColumnIndex(0).toInt();
    }

    bool settle()
    {
        return spinUntil([this] { return m_manager->isIdle(); }, 30000);
    }

    // A feed row of FEEDS with at least `articles` rows in the database.
    SidebarNodePtr feedWithArticles(int articles)
    {
        // Takes the first row under FEEDS, in sidebar order, that meets the count, or null when
        // none does.
        for (const SidebarNodePtr &node : m_controller->sidebar().getChildrenForNode("2")) {
            if (count(QStringLiteral("select count(*) from articles where sourceID = ?"),
                      { node->nodeKey() })
                >= articles)
                return node;
        }
        return nullptr;
    }

    QStringList catsOf(const QString &streamId)
    {
        // Reads the engine's state, not the sidebar; a stream id that is not subscribed gives an
        // empty list, the same as a subscribed feed in no folder.
        for (const SubscriptionObjectPtr &s : m_controller->engine().state().allSubscriptions()) {
            if (s->idname() == streamId)
                return s->cats();
        }
        return {};
    }

    bool childOf(const QString &parent, const QString &key)
    {
        // Only direct children count, so a feed filed in a folder is a child of that folder's key,
        // not of FOLDERS itself.
        for (const SidebarNodePtr &node : m_controller->sidebar().getChildrenForNode(parent)) {
            if (node->nodeKey() == key)
                return true;
        }
        return false;
    }

    // Answers the open alert with its OK button.
    void confirm()
    {
        auto *alert = qobject_cast<QMessageBox *>(m_manager->openSheet());
        ASSERT_NE(alert, nullptr);
        // The alert must be window-modal, a sheet on the window, before its OK button is clicked.
        EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
        alert->button(QMessageBox::Ok)->click();
    }

    bool subscribedAtService(const QString &streamId)
    {
        bool subscribed = false;
        // The service's account is read inside withState and the answer is copied out before
        // returning.
        m_service.withState(
            [&](ReaderServiceState &state) { subscribed = state.account->isSubscribed(streamId); });
        return subscribed;
    }

    std::unique_ptr<MainWindowController> m_controller;
    SubscriptionManager *m_manager = nullptr;
};

TEST_F(SubscriptionManagerTest, unsubscribeKeepsKeptArticlesAndARefusalChangesNothing)
{
    const SidebarNodePtr feed = feedWithArticles(2);
    ASSERT_NE(feed, nullptr);
    const QString id = feed->nodeKey();
    // One starred article of the feed outlives the subscription, the plain ones go.
    SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral(
            "UPDATE articles SET favored = 0, shared = 0, like = 0, broadcastFriends = 0 "
            "WHERE sourceID = ?"),
        { id });
    // All the feed's articles were cleared of favored, shared, like and broadcastFriends, so
    // starring the lowest rowid leaves exactly one kept article; the count expected after the
    // unsubscribe is that 1.
    SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral("UPDATE articles SET favored = 1 "
                       "WHERE rowid = (SELECT min(rowid) FROM articles WHERE sourceID = ?)"),
        { id });
    const int before
        = count(QStringLiteral("select count(*) from articles where sourceID = ?"), { id });
    m_controller->sidebar().expandItem(QStringLiteral("2"));
    m_controller->sidebar().selectItem(id);
    // The manager is told of the selection directly so the remove button is set up for this feed
    // before it is clicked.
    m_manager->sidebarSelectionHasChangedOnMain(nullptr);
    ASSERT_TRUE(m_manager->removeButton()->isEnabled());

    // The service refuses: nothing changes locally.
    InjectedFailure failure;
    failure.statusCode = 500;
    // With the edit answered by 500, the test waits until the request has reached the service and
    // the manager is idle, then finds the row, the articles and the subscription unchanged.
    m_service.injectFailure(SubscriptionEdit, failure);
    m_manager->removeButton()->click();
    auto *alert = qobject_cast<QMessageBox *>(m_manager->openSheet());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Unsubscribe from feed"));
    EXPECT_TRUE(alert->informativeText().contains(feed->caption()));
    confirm();
    ASSERT_TRUE(
        spinUntil([this] { return !m_service.requests(SubscriptionEdit).isEmpty(); }, 30000));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(childOf("2", id));
    EXPECT_EQ(count(QStringLiteral("select count(*) from articles where sourceID = ?"), { id }),
              before);
    EXPECT_TRUE(subscribedAtService(id));

    m_service.clearFailures();
    m_manager->removeButton()->click();
    confirm();
    // Once the service agrees, the row leaves FEEDS, the feed's folderIDs rows go and the engine
    // drops the subscription, while nodeForKey still returns a node for the key.
    ASSERT_TRUE(spinUntil([&] { return !childOf("2", id); }, 30000));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(subscribedAtService(id));
    EXPECT_EQ(count(QStringLiteral("select count(*) from articles where sourceID = ?"), { id }), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from folderIDs where sourceID = ?"), { id }),
              0);
    for (const SubscriptionObjectPtr &s : m_controller->engine().state().allSubscriptions())
        EXPECT_NE(s->idname(), id);
    EXPECT_NE(m_controller->sidebar().nodeForKey(id), nullptr);
}

// The list of a feed unsubscribed from goes with its row, wherever the row
// was selected: the list and the article view show nothing, with no row
// selected, instead of the feed's articles.
TEST_F(SubscriptionManagerTest, anUnsubscribedFeedsListGoesWithItsRow)
{
    Sidebar &sidebar = m_controller->sidebar();
    ArticleListController &list = m_controller->articleList();
    // The feeds the article list currently shows, read from its arranged articles.
    const auto listedFeeds = [this] {
        QSet<QString> feeds;
        for (const ArticlePtr &article : m_controller->articlesArrayController().arrangedObjects())
            feeds.insert(article->sourceID());
        return feeds;
    };
    // A feed with articles not used yet, filed in a folder when asked.
    QSet<QString> used;
    // Subscriptions are taken in the engine's order. Ones already used, and ones with no category
    // when a folder is asked for, are skipped, so the two cases act on different feeds.
    const auto pickFeed = [&](bool inAFolder) -> SidebarNodePtr {
        for (const SubscriptionObjectPtr &s : m_controller->engine().state().allSubscriptions()) {
            if (used.contains(s->idname()) || (inAFolder && s->cats().isEmpty())
                || count(QStringLiteral("select count(*) from articles where sourceID = ?"),
                         { s->idname() })
                    == 0)
                continue;
            used.insert(s->idname());
            return sidebar.nodeForKey(s->idname());
        }
        return nullptr;
    };
    const struct
    {
        const char *name;
        bool inAFolder;
    } cases[] = { { "its row under FEEDS", false }, { "its row in its folder", true } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SidebarNodePtr feed = pickFeed(c.inAFolder);
        ASSERT_NE(feed, nullptr);
        const QString id = feed->nodeKey();
        // A feed in a folder is looked for under its first category's row; otherwise it is looked
        // for under FEEDS.
        const QString parentKey = c.inAFolder ? catsOf(id).constFirst() : QStringLiteral("2");
        // Both sections are opened so the feed can be visible in two rows; matching the parent's
        // key picks the row this case is about.
        sidebar.expandItem(QStringLiteral("3"));
        sidebar.expandItem(parentKey);
        const QList<Sidebar::Row> rows = sidebar.visibleRows();
        qsizetype row = -1;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows.at(i).node == feed && rows.at(i).parent
                && rows.at(i).parent->nodeKey() == parentKey)
                row = i;
        }
        ASSERT_GE(row, 0);
        // The list's generation rising, with loading over and at least one feed listed, marks the
        // load this selection caused rather than an earlier one.
        const quint64 before = list.generation();
        sidebar.selectRow(row);
        ASSERT_TRUE(spinUntil(
            [&] {
                return list.generation() > before && !list.isLoadingArticles()
                    && !listedFeeds().isEmpty();
            },
            30000));
        ASSERT_EQ(listedFeeds(), QSet<QString> { id });
        // Remove acts on what the manager was last told is selected, so it is told only after the
        // list has loaded.
        m_manager->sidebarSelectionHasChangedOnMain(nullptr);

        m_manager->removeButton()->click();
        confirm();
        ASSERT_TRUE(spinUntil([&] { return !subscribedAtService(id); }, 30000));
        ASSERT_TRUE(settle());
        // After the unsubscribe nothing is selected in the store or the view, the list is empty
        // and there is no current feed.
        EXPECT_EQ(sidebar.selectedNode(), nullptr);
        EXPECT_TRUE(m_controller->sidebarView()->selectionModel()->selectedIndexes().isEmpty());
        EXPECT_TRUE(m_controller->articlesArrayController().arrangedObjects().isEmpty());
        EXPECT_EQ(m_controller->currentFeed(), QString());
    }
    EXPECT_FALSE(
        test::saveScreenshot(m_controller->theWindow(), QStringLiteral("after-unsubscribe"))
            .isEmpty());
}

// All Items, All Unread and the title move by the feed's unread items as
// the window unsubscribes or subscribes, not at the next refresh.
TEST_F(SubscriptionManagerTest, allItemsFollowsAnUnsubscribeAndASubscribeAtOnce)
{
    Sidebar &sidebar = m_controller->sidebar();
    SidebarNodePtr feed;
    qint64 feedUnread = 0;
    // Takes the first row under FEEDS whose feed has unread articles, and keeps that unread count.
    for (const SidebarNodePtr &node : sidebar.getChildrenForNode("2")) {
        feedUnread = count(
            QStringLiteral("select count(*) from articles where unread = 1 and sourceID = ?"),
            { node->nodeKey() });
        if (feedUnread > 0) {
            feed = node;
            break;
        }
    }
    ASSERT_NE(feed, nullptr);
    const qint64 before = sidebar.getBadge(SyncContext::ReadingList);
    // The reading list must count more than this feed, so its badge stays above zero once the
    // feed's count is taken off.
    ASSERT_GT(before, feedUnread);
    // Both badges and the title must show one number. For example, 40 before becomes 35 after
    // unsubscribing from a feed with 5 unread, then 38 after adding a feed with 3.
    const auto shows = [&](qint64 expected) {
        EXPECT_EQ(sidebar.getBadge(SyncContext::ReadingList), expected);
        EXPECT_EQ(sidebar.getBadge(SyncContext::AllUnread), expected);
        EXPECT_EQ(m_controller->theWindow()->windowTitle(),
                  QStringLiteral("Tavik - (%1 unread)").arg(expected));
    };

    sidebar.expandItem(QStringLiteral("2"));
    sidebar.selectItem(feed->nodeKey());
    m_manager->sidebarSelectionHasChangedOnMain(nullptr);
    m_manager->removeButton()->click();
    confirm();
    ASSERT_TRUE(spinUntil([&] { return !childOf("2", feed->nodeKey()); }, 30000));
    ASSERT_TRUE(settle());
    shows(before - feedUnread);

    bool reported = false;
    // A notifier returning true takes the report itself, so no alert opens to wait on; it only
    // flags that the subscribe has ended.
    m_manager->setNotifier([&](const QString &, const QString &, const QString &) {
        reported = true;
        return true;
    });
    const QString address = m_service.url("/feeds/new.xml").toString();
    m_manager->addRSSFeedWindowSaveClicked(address, QStringLiteral("---"));
    ASSERT_TRUE(spinUntil([&] { return reported; }, 30000));
    ASSERT_TRUE(settle());
    // The new feed's key is its address with "feed/" in front, and its unread articles must
    // already be in the badges.
    const qint64 added
        = count(QStringLiteral("select count(*) from articles where unread = 1 and sourceID = ?"),
                { QStringLiteral("feed/") + address });
    ASSERT_GT(added, 0);
    shows(before - feedUnread + added);
}

TEST_F(SubscriptionManagerTest, dropOnATagLabelsTheFeedAndUndoRedoFollow)
{
    SidebarNodePtr tag;
    // Takes the last row under TAGS that has a key, and the last feed under FEEDS not yet filed
    // under it.
    for (const SidebarNodePtr &node : m_controller->sidebar().getChildrenForNode("4")) {
        if (!node->nodeKey().isEmpty())
            tag = node;
    }
    ASSERT_NE(tag, nullptr) << "the sample account has tags";
    SidebarNodePtr feed;
    for (const SidebarNodePtr &node : m_controller->sidebar().getChildrenForNode("2")) {
        if (!catsOf(node->nodeKey()).contains(tag->nodeKey()))
            feed = node;
    }
    ASSERT_NE(feed, nullptr);
    const QString id = feed->nodeKey();
    // Counts folderIDs rows pairing the feed with the tag: 1 after the drop, 0 after undo.
    const auto rows = [&] {
        return count(
            QStringLiteral("select count(*) from folderIDs where sourceID = ? and folderID = ?"),
            { id, tag->nodeKey() });
    };
    const auto inTag = [&] {
        bool labelled = false;
        // The service files feeds by folder name, so membership there is checked with the tag's
        // caption, while the app works with its key.
        m_service.withState([&](ReaderServiceState &state) {
            labelled = state.account->feed(id)->folders.contains(tag->caption());
        });
        return labelled;
    };

    // The drop must reach the sidebar, the service, the database and the engine's categories, and
    // leave one undo step with its own title.
    m_manager->manageSubscriptionDrop(tag, feed);
    ASSERT_TRUE(spinUntil([&] { return childOf(tag->nodeKey(), id); }, 30000));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(inTag());
    EXPECT_EQ(rows(), 1);
    EXPECT_TRUE(catsOf(id).contains(tag->nodeKey()));
    QUndoStack *undo = m_controller->undoManager();
    EXPECT_EQ(undo->undoText(), QStringLiteral("Add feed to folder"));

    // Undo takes the label off everywhere the drop added it, waiting on the service the same way.
    undo->undo();
    ASSERT_TRUE(spinUntil([&] { return !childOf(tag->nodeKey(), id); }, 30000));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(inTag());
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(catsOf(id).contains(tag->nodeKey()));
    // Undo and redo register nothing of their own.
    EXPECT_EQ(undo->count(), 1);

    // Redo adds the label back, and the stack still holds its single step.
    undo->redo();
    ASSERT_TRUE(spinUntil([&] { return childOf(tag->nodeKey(), id); }, 30000));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(inTag());
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(undo->count(), 1);
}

// A feed row dragged onto a tag in the window's own sidebar reaches the
// membership flow; the same drag from elsewhere is refused. Afterwards the
// menus act on the selected row again.
TEST_F(SubscriptionManagerTest, aSidebarDragOntoATagLabelsTheFeed)
{
    SidebarNodePtr tag;
    for (const SidebarNodePtr &node : m_controller->sidebar().getChildrenForNode("4")) {
        if (!node->nodeKey().isEmpty())
            tag = node;
    }
    ASSERT_NE(tag, nullptr);
    SidebarNodePtr feed;
    for (const SidebarNodePtr &node : m_controller->sidebar().getChildrenForNode("2")) {
        if (!catsOf(node->nodeKey()).contains(tag->nodeKey()))
            feed = node;
    }
    ASSERT_NE(feed, nullptr);
    SidebarView *view = m_controller->sidebarView();
    SidebarDragDrop &drops = view->dragDrop();
    // The caller owns the drag data; the unique_ptr deletes it when the test ends.
    const std::unique_ptr<QMimeData> data(drops.mimeDataFor(feed));
    ASSERT_NE(data, nullptr);
    QWidget stranger;
    // Only a drop whose source is the window's own view is accepted; a widget from elsewhere is
    // refused and nothing changes.
    EXPECT_FALSE(drops.accept(*data, &stranger, tag, -1));
    ASSERT_TRUE(drops.accept(*data, view, tag, -1));
    ASSERT_TRUE(spinUntil([&] { return childOf(tag->nodeKey(), feed->nodeKey()); }, 30000));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(catsOf(feed->nodeKey()).contains(tag->nodeKey()));
    EXPECT_EQ(m_controller->undoManager()->undoText(), QStringLiteral("Add feed to folder"));

    // The dropped row stands for the commands only until the user selects
    // a row: the Folders menu then acts on the feed whose marks it shows.
    SidebarNodePtr other;
    for (const SidebarNodePtr &node : m_controller->sidebar().getChildrenForNode("2")) {
        if (node->nodeKey() != feed->nodeKey())
            other = node;
    }
    ASSERT_NE(other, nullptr);
    m_controller->sidebar().expandItem(QStringLiteral("2"));
    m_controller->sidebar().selectItem(other->nodeKey());
    // A fixed wait, not a condition: it lets the selection's notice rebuild the menus before they
    // are read.
    spinUntil([] { return false; }, 300);
    QAction *folderItem = nullptr;
    // Picks the last checkable item left unchecked in the labels menu, a folder the selected feed
    // is not in yet.
    for (QAction *action : m_manager->labelsMenu()->actions()) {
        if (action->isCheckable() && !action->isChecked())
            folderItem = action;
    }
    ASSERT_NE(folderItem, nullptr);
    const QStringList draggedCats = catsOf(feed->nodeKey());
    const qsizetype otherCats = catsOf(other->nodeKey()).size();
    folderItem->trigger();
    ASSERT_TRUE(spinUntil([&] { return catsOf(other->nodeKey()).size() == otherCats + 1; }, 30000));
    ASSERT_TRUE(settle());
    // Only the selected feed gains a category, while the dragged feed's list is unchanged, so the
    // menu acted on the selection and not on the dropped row.
    EXPECT_EQ(catsOf(feed->nodeKey()), draggedCats);
}

TEST_F(SubscriptionManagerTest, folderMenuFollowsTheServicesAnswer)
{
    const SidebarNodePtr feed = feedWithArticles(1);
    ASSERT_NE(feed, nullptr);
    const QString id = feed->nodeKey();
    m_controller->sidebar().expandItem(QStringLiteral("2"));
    m_controller->sidebar().selectItem(id);
    // The selection's own notice sets the menus up; let it run first.
    spinUntil([] { return false; }, 300);
    // The menu is built for the feed here, and the title of its last unchecked folder item is kept
    // to find the same item in each rebuilt menu.
    m_manager->sidebarSelectionHasChangedOnMain(feed);
    QString title;
    for (QAction *action : m_manager->labelsMenu()->actions()) {
        if (action->isCheckable() && !action->isChecked())
            title = action->text();
    }
    ASSERT_FALSE(title.isEmpty());
    // The menu is rebuilt whenever a row is selected; its item is found afresh.
    const auto item = [&]() -> QAction * {
        m_manager->sidebarSelectionHasChangedOnMain(feed);
        for (QAction *action : m_manager->labelsMenu()->actions()) {
            if (action->text() == title)
                return action;
        }
        return nullptr;
    };
    const QStringList cats = catsOf(id);

    InjectedFailure failure;
    failure.statusCode = 500;
    m_service.injectFailure("/reader/api/0/subscription/edit", failure);
    QAction *first = item();
    first->trigger();
    // The mark waits for the service.
    EXPECT_FALSE(first->isChecked());
    ASSERT_TRUE(
        spinUntil([this] { return !m_service.requests(SubscriptionEdit).isEmpty(); }, 30000));
    ASSERT_TRUE(settle());
    // After the refusal the rebuilt item is still unchecked, the categories are as they were and
    // nothing reached the undo stack.
    EXPECT_FALSE(item()->isChecked());
    EXPECT_EQ(catsOf(id), cats);
    EXPECT_EQ(m_controller->undoManager()->count(), 0);

    m_service.clearFailures();
    // With failures cleared, the same item adds the feed to the folder, becomes checked and leaves
    // one undo step.
    item()->trigger();
    ASSERT_TRUE(spinUntil([&] { return catsOf(id).size() == cats.size() + 1; }, 30000));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(item()->isChecked());
    EXPECT_EQ(m_controller->undoManager()->undoText(), QStringLiteral("Add feed to folder"));
}

TEST_F(SubscriptionManagerTest, subscribingSelectsKnownFeedsAndReportsMissingOnes)
{
    QStringList reports;
    // Each report is kept as title and name joined by '|'; returning true means no alert opens.
    m_manager->setNotifier([&](const QString &title, const QString &, const QString &name) {
        reports.append(title + QLatin1Char('|') + name);
        return true;
    });
    // A known address selects its row instead of subscribing again.
    const SubscriptionObjectPtr known
        = m_controller->engine().state().allSubscriptions().constLast();
    // The engine's last subscription gives an address that is already subscribed; requests are
    // cleared so the check below sees only what this call sends.
    m_service.clearRequests();
    // mid(5) drops the five characters of "feed/", so the bare address is handed in.
    m_manager->addFeedToGoogle(known->idname().mid(5));
    EXPECT_EQ(m_controller->sidebar().selectedNode()->nodeKey(), known->idname());
    EXPECT_TRUE(m_service.requests("/reader/api/0/subscription/quickadd").isEmpty());

    // An address that is no feed ends in a failed report and no subscription.
    m_manager->addRSSFeedWindowSaveClicked(QStringLiteral("not a feed"), QStringLiteral("---"));
    ASSERT_TRUE(spinUntil([&] { return !reports.isEmpty(); }, 30000));
    EXPECT_EQ(reports.takeFirst(), QStringLiteral("No feed found|Action failed"));

    const QString address = m_service.url("/feeds/new.xml").toString();
    m_manager->addRSSFeedWindowSaveClicked(address, QStringLiteral("---"));
    ASSERT_TRUE(spinUntil([&] { return !reports.isEmpty(); }, 30000));
    // A real feed address is reported as subscribed, and the service then holds it under "feed/"
    // plus the address.
    EXPECT_EQ(reports.takeFirst(), QStringLiteral("Subscribed to feed|Action succeeded"));
    EXPECT_TRUE(subscribedAtService(QStringLiteral("feed/") + address));
    ASSERT_TRUE(settle());
}

// Without desktop notices the outcome is an alert on the window: what
// happened is its text, the explanation below it.
TEST_F(SubscriptionManagerTest, withoutNoticesTheSubscribeAlertSaysWhatHappened)
{
    m_manager->setNotifier([](const QString &, const QString &, const QString &) { return false; });
    const struct
    {
        QString address;
        const char *text;
        const char *informativeText;
    } cases[] = {
        { QStringLiteral("not a feed"), "No feed found", "No feed could be found" },
        { m_service.url("/feeds/new.xml").toString(), "Subscribed to feed",
          "This feed has been added to your subscriptions." },
    };
    for (const auto &c : cases) {
        m_manager->addRSSFeedWindowSaveClicked(c.address, QStringLiteral("---"));
        // The pointer is set inside the condition, so once the wait succeeds it points at the open
        // QMessageBox.
        QMessageBox *alert = nullptr;
        ASSERT_TRUE(spinUntil(
            [&] { return (alert = qobject_cast<QMessageBox *>(m_manager->openSheet())); }, 30000))
            << c.text;
        EXPECT_EQ(alert->text(), QLatin1String(c.text));
        EXPECT_EQ(alert->informativeText(), QLatin1String(c.informativeText));
        alert->button(QMessageBox::Ok)->click();
        // Each case waits for its alert to close and the manager to settle, so the next case
        // cannot find the previous alert.
        ASSERT_TRUE(spinUntil([&] { return m_manager->openSheet() == nullptr; }, 10000));
        ASSERT_TRUE(settle());
    }
}

// A quick-add that failed says nothing about the address: the alert says the
// request failed, never "No feed found", and the window adds no row.
TEST_F(SubscriptionManagerTest, aFailedSubscribeSaysTheRequestFailedNotThatNoFeedWasFound)
{
    m_manager->setNotifier([](const QString &, const QString &, const QString &) { return false; });
    InjectedFailure dropped;
    // A dropped connection leaves open whether the service subscribed, while a 503 answer says it
    // did not; the cases tell the two apart by title and text.
    dropped.dropConnection = true;
    InjectedFailure failing;
    failing.statusCode = 503;
    const struct
    {
        const char *name;
        InjectedFailure failure;
        const char *text;
        const char *informativeText;
    } cases[] = {
        { "dropped", dropped, "Subscription not confirmed",
          "The reader service could not be reached or did not answer. If it subscribed to the "
          "feed all the same, the feed appears with the next refresh." },
        { "failing", failing, "Not subscribed",
          "The reader service could not subscribe to the feed. Try again later." },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses its own feed address, named after the case, so one case's outcome cannot
        // show up in the other's checks.
        const QString address = m_service.url("/feeds/" + QByteArray(c.name) + ".xml").toString();
        m_service.injectFailure("/reader/api/0/subscription/quickadd", c.failure);
        m_manager->addRSSFeedWindowSaveClicked(address, QStringLiteral("---"));
        QMessageBox *alert = nullptr;
        ASSERT_TRUE(spinUntil(
            [&] { return (alert = qobject_cast<QMessageBox *>(m_manager->openSheet())); }, 30000));
        // Failures are cleared as soon as the alert is up, so no later request in the case meets
        // the injected failure.
        m_service.clearFailures();
        EXPECT_EQ(alert->text(), QLatin1String(c.text));
        EXPECT_EQ(alert->informativeText(), QLatin1String(c.informativeText));
        EXPECT_EQ(alert->icon(), QMessageBox::Warning);
        EXPECT_FALSE(
            test::saveScreenshotWithPopup(m_controller->theWindow(), alert,
                                          QStringLiteral("subscribe-%1").arg(QLatin1String(c.name)))
                .isEmpty());
        alert->button(QMessageBox::Ok)->click();
        ASSERT_TRUE(spinUntil([&] { return m_manager->openSheet() == nullptr; }, 10000));
        ASSERT_TRUE(settle());
        // Neither failure leaves a subscription at the service or a row in the sidebar.
        EXPECT_FALSE(subscribedAtService(QStringLiteral("feed/") + address));
        EXPECT_EQ(m_controller->sidebar().nodeForKey(QStringLiteral("feed/") + address), nullptr);
    }
}

TEST_F(SubscriptionManagerTest, articleTagsAndCommentsChangeOnlyAfterTheServiceAgrees)
{
    ArticleSheets *sheets = m_controller->articleSheets();
    // The first article's post and feed ids go into a detached article that starts with no labels
    // or comments.
    const EGODatabaseResult row = SQLiteWrapper::sharedManager().executeQuery(
        QStringLiteral("select postID, feedID from articles limit 1"));
    ASSERT_EQ(row.count(), 1);
    const ArticlePtr article = Article::createDetached();
    article->setPostID(row.rowAtIndex(0).stringForColumnIndex(0));
    article->setFeedID(row.rowAtIndex(0).stringForColumnIndex(1));
    QString folderName;
    // Finds a label that some subscription uses as a category and keeps the last one found;
    // section 3 of "user/-/label/News" split on '/' is "News".
    for (const QString &label : m_controller->engine().state().allLabels()) {
        for (const SubscriptionObjectPtr &s : m_controller->engine().state().allSubscriptions()) {
            if (s->cats().contains(label))
                folderName = label.section(QLatin1Char('/'), 3);
        }
    }
    ASSERT_FALSE(folderName.isEmpty());
    const QByteArray editTag = "/reader/api/0/edit-tag";

    // Nothing typed that differs: nothing is sent.
    m_service.clearRequests();
    // Separators and spaces alone give no tag, so nothing differs from the article and no edit-tag
    // request goes out.
    sheets->editTagsPanelSaveClicked(article, QStringLiteral(" ; "));
    ASSERT_TRUE(spinUntil([&] { return sheets->isIdle(); }, 30000));
    EXPECT_TRUE(m_service.requests(editTag).isEmpty());

    // A refusal changes nothing.
    InjectedFailure failure;
    failure.statusCode = 500;
    m_service.injectFailure(editTag, failure);
    // With edit-tag answered by 500 the article keeps no labels, since labels change only after
    // the service agrees.
    sheets->editTagsPanelSaveClicked(article, QStringLiteral("fresh"));
    ASSERT_TRUE(spinUntil([&] { return !m_service.requests(editTag).isEmpty(); }, 30000));
    ASSERT_TRUE(spinUntil([&] { return sheets->isIdle(); }, 30000));
    EXPECT_TRUE(article->labels()->isEmpty());
    m_service.clearFailures();

    // A folder's name gets no row under TAGS; a new name does.
    sheets->editTagsPanelSaveClicked(article, QStringLiteral("fresh, ") + folderName);
    // Both names become labels of the article and tag rows in the database, but only the new name
    // gets a row under TAGS.
    ASSERT_TRUE(spinUntil([&] { return article->labels()->count() == 2; }, 30000));
    ASSERT_TRUE(spinUntil([&] { return sheets->isIdle(); }, 30000));
    int freshRows = 0;
    for (const SidebarNodePtr &node : m_controller->sidebar().getChildrenForNode("4")) {
        EXPECT_NE(node->caption(), folderName);
        freshRows += node->caption() == QLatin1String("fresh") ? 1 : 0;
    }
    EXPECT_EQ(freshRows, 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from tagIDs where postID = ?"),
                    { article->postID() }),
              2);

    // The comment is added to the article, under the user "you", once the service takes it.
    sheets->commentsPanelSaveClicked(article, QStringLiteral("Well put"));
    ASSERT_TRUE(spinUntil([&] { return !article->comments().isEmpty(); }, 30000));
    EXPECT_EQ(article->comments().constLast()->commentUser(), QStringLiteral("you"));
    EXPECT_EQ(article->comments().constLast()->commentStr(), QStringLiteral("Well put"));
    ASSERT_TRUE(spinUntil([&] { return sheets->isIdle(); }, 30000));
}

TEST_F(SubscriptionManagerTest, notesArePostedWithTheHandedOverTextAndRemovedAfterOk)
{
    NotesSheet *notes = m_controller->notesSheet();
    // A note handed over from outside fills only the next opening; the share box is checked and
    // the title field stays hidden.
    notes->setServiceNote(QStringLiteral("From elsewhere"));
    notes->addNotesClicked();
    QWidget *sheet = notes->openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->findChild<QPlainTextEdit *>(QStringLiteral("addNotesNote"))->toPlainText(),
              QStringLiteral("From elsewhere"));
    EXPECT_TRUE(
        sheet->findChild<QCheckBox *>(QStringLiteral("addNotesShareNoteButton"))->isChecked());
    EXPECT_FALSE(
        sheet->findChild<QLineEdit *>(QStringLiteral("addNotesTitle"))->isVisibleTo(sheet));
    // Accepting posts the note with an item/edit request and puts the created and broadcast
    // streams into the engine's renew set.
    qobject_cast<QDialog *>(sheet)->accept();
    ASSERT_TRUE(spinUntil([&] { return notes->isIdle(); }, 30000));
    EXPECT_FALSE(m_service.requests("/reader/api/0/item/edit").isEmpty());
    const QSet<QString> renew = m_controller->engine().state().renewArray();
    EXPECT_TRUE(renew.contains(NotesSheet::CreatedStream));
    EXPECT_TRUE(renew.contains(NotesSheet::BroadcastStream));
    // The handed-over text served one opening.
    notes->addNotesClicked();
    EXPECT_TRUE(notes->openSheet()->findChild<QPlainTextEdit *>()->toPlainText().isEmpty());
    qobject_cast<QDialog *>(notes->openSheet())->reject();

    const ArticlePtr note = Article::createDetached();
    note->setTitle(QStringLiteral("<b>mine</b>"));
    note->setFeedID(QStringLiteral("tag:google.com,2005:reader/item/00000000000000ff"));
    // The note's title appears in the question as given, markup included.
    notes->removeNoteClicked(note);
    auto *alert = qobject_cast<QMessageBox *>(notes->openSheet());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Remove note '<b>mine</b>'?"));
    // Cancel sends nothing, so once the second removal is confirmed exactly one delete request has
    // been made.
    alert->button(QMessageBox::Cancel)->click();
    notes->removeNoteClicked(note);
    qobject_cast<QMessageBox *>(notes->openSheet())->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(spinUntil([&] { return notes->isIdle(); }, 30000));
    EXPECT_EQ(m_service.requests("/reader/api/0/item/delete").size(), 1);
}

// The export asks the service's OPML with the account's token and writes
// it into the chosen file, which the save panel has already offered to
// replace: a failed export leaves the old file whole, a good one replaces
// it under its own name, and neither leaves a partial file behind. A
// cancelled panel fetches nothing.
TEST_F(SubscriptionManagerTest, subscriptionsExportAsOpmlIntoTheChosenFile)
{
    // The controller owns the connector; the empty deleter keeps this shared_ptr from deleting it.
    const std::shared_ptr<GoogleConnector> connector(&m_controller->googleconnector(),
                                                     [](GoogleConnector *) {});
    DownloadManager downloads(UserDefaults::standardUserDefaults());
    OpmlExport exporter(connector, downloads, m_controller->theWindow());
    // Naming the folder after the process id keeps runs that overlap from sharing files.
    const QDir folder(QDir::temp().filePath(
        QStringLiteral("tavik-export-%1").arg(QCoreApplication::applicationPid())));
    // mkpath also succeeds when the folder already exists.
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    const QString path = folder.filePath(QStringLiteral("subscriptions.opml"));
    // Reads a whole file, or gives an empty array when it cannot be opened.
    const auto contents = [](const QString &file) {
        QFile opened(file);
        return opened.open(QIODevice::ReadOnly) ? opened.readAll() : QByteArray();
    };
    {
        // The old file is what the failed export must keep whole and the good one must replace.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old export");
    }
    // A first argument of 0 returns no download and leaves the old file as it was.
    EXPECT_EQ(exporter.exportSubscriptionsSavePanelDidEnd(0, path), nullptr);

    // What an export killed halfway left behind goes with the next one.
    {
        QFile part(path + QStringLiteral(".part"));
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.write("<opml");
    }
    InjectedFailure failure;
    failure.statusCode = 500;
    m_service.injectFailure("/reader/subscriptions/export", failure);
    const DownloadItemPtr failed = exporter.exportSubscriptionsSavePanelDidEnd(1, path);
    ASSERT_NE(failed, nullptr);
    // The wait accepts any state from Done on, and Failed is among them, as the next check shows.
    ASSERT_TRUE(spinUntil([&] { return failed->state() >= DownloadItem::Done; }, 30000));
    EXPECT_EQ(failed->state(), DownloadItem::Failed);
    EXPECT_EQ(contents(path), "old export");
    // The failed export keeps the old contents and still clears the leftover .part file, so the
    // folder holds one file.
    EXPECT_EQ(folder.entryList(QDir::Files), QStringList { QStringLiteral("subscriptions.opml") });

    m_service.clearFailures();
    m_service.clearRequests();
    // The file gets mode 0640 so the check after the export shows the replacement keeps the old
    // file's permission bits.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    const DownloadItemPtr item = exporter.exportSubscriptionsSavePanelDidEnd(1, path);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(spinUntil([&] { return item->state() >= DownloadItem::Done; }, 30000));
    EXPECT_EQ(item->state(), DownloadItem::Done);
    EXPECT_EQ(item->filename(), path);
    EXPECT_TRUE(contents(path).contains("<opml"));
    EXPECT_EQ(folder.entryList(QDir::Files), QStringList { QStringLiteral("subscriptions.opml") });
    const QList<TestHttpRequest> requests = m_service.requests("/reader/subscriptions/export");
    ASSERT_EQ(requests.size(), 1);
    bool signedRequest = false;
    // The export must carry an Authorization header, its name matched case-insensitively, whose
    // value starts with "Bearer ".
    for (const auto &[name, value] : requests.constFirst().headers)
        signedRequest = signedRequest
            || (name.compare("authorization", Qt::CaseInsensitive) == 0
                && value.startsWith("Bearer "));
    EXPECT_TRUE(signedRequest);
    struct stat exported;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &exported), 0);
    EXPECT_EQ(exported.st_mode & 0777, 0640u);

    // A second export into the same file, asked for while the first one's
    // file is being moved into place: both end whole.
    const QByteArray whole = contents(path);
    {
        // SlowedRename delays each rename and moved() counts them; the second export is asked for
        // once the first has reached its rename.
        const test::SlowedRename slowedRename(500);
        const DownloadItemPtr first = exporter.exportSubscriptionsSavePanelDidEnd(1, path);
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(spinUntil([&] { return slowedRename.moved() == 1; }, 30000));
        const DownloadItemPtr second = exporter.exportSubscriptionsSavePanelDidEnd(1, path);
        ASSERT_NE(second, nullptr);
        for (const DownloadItemPtr &started : { first, second })
            ASSERT_TRUE(spinUntil([&] { return started->state() >= DownloadItem::Done; }, 30000));
        EXPECT_EQ(first->state(), DownloadItem::Done);
        EXPECT_EQ(second->state(), DownloadItem::Done);
        EXPECT_EQ(slowedRename.moved(), 2);
    }
    // Both exports wrote the same service answer, so the file equals the one before and no
    // temporary file is left in the folder.
    EXPECT_EQ(contents(path), whole);
    EXPECT_EQ(folder.entryList(QDir::Files), QStringList { QStringLiteral("subscriptions.opml") });
    QDir(folder).removeRecursively();
}

// A feed's site: its newest item's alternate link, asked at the service.
TEST_F(SubscriptionManagerTest, aFeedsWebsiteComesFromItsNewestItem)
{
    const SidebarNodePtr feed = feedWithArticles(1);
    ASSERT_NE(feed, nullptr);
    // The site is looked up at the service for a feed known to have articles and must be an http
    // address; a feed the service does not know gives an empty string.
    const QString site
        = FeedWebsite::alternateURLForFeed(m_controller->googleconnector(), feed->nodeKey());
    EXPECT_TRUE(site.startsWith(QLatin1String("http"))) << site.toStdString();
    EXPECT_TRUE(FeedWebsite::alternateURLForFeed(m_controller->googleconnector(),
                                                 QStringLiteral("feed/http://nowhere.example/"))
                    .isEmpty());
}

// --- Renames in the sidebar ---------------------------------------------------------------------

class SidebarRenameTest : public SubscriptionManagerTest
{
protected:
    SidebarView &view() { return *m_controller->sidebarView(); }
    Sidebar &sidebar() { return m_controller->sidebar(); }

    // A folder of FOLDERS with feeds in it.
    SidebarNodePtr folderWithFeeds()
    {
        // Takes the first folder-type row under FOLDERS that has children, or null when none does.
        for (const SidebarNodePtr &node : sidebar().getChildrenForNode(QStringLiteral("3"))) {
            if (node->nodeType() == SidebarNode::Folder && !node->children().isEmpty())
                return node;
        }
        return nullptr;
    }

    // Selects the row and waits until the row's commands are set up for it.
    void selectRow(const QString &sectionKey, const SidebarNodePtr &node, QAction *command)
    {
        sidebar().expandItem(sectionKey);
        sidebar().selectItem(node->nodeKey());
        ASSERT_EQ(sidebar().selectedNode(), node);
        // A row's rename command is enabled only once the selection has reached the manager, which
        // may happen after selectItem returns, so the helper waits for it.
        ASSERT_TRUE(spinUntil([&] { return command->isEnabled(); }, 10000));
    }

    // The inline editor, once one is open.
    QLineEdit *editor()
    {
        // The inline editor is a line edit in the view's viewport; only a visible one counts, so a
        // closed editor gives null.
        for (QLineEdit *line : view().viewport()->findChildren<QLineEdit *>()) {
            if (line->isVisible())
                return line;
        }
        return nullptr;
    }

    void typeAndCommit(const QString &text)
    {
        QLineEdit *line = editor();
        ASSERT_NE(line, nullptr);
        // Selecting all first makes the typed text replace the old name instead of adding to it.
        line->selectAll();
        QTest::keyClicks(line, text);
        QTest::keyClick(line, Qt::Key_Return);
    }

    // Reads the account's user id from the service; a renamed folder's key is built with it.
    QString userId()
    {
        QString id;
        m_service.withState([&](ReaderServiceState &state) { id = state.account->user().userId; });
        return id;
    }

    // Looks a label up by name in the service's account.
    bool labelAtService(const QString &name)
    {
        bool known = false;
        m_service.withState(
            [&](ReaderServiceState &state) { known = state.account->labels().contains(name); });
        return known;
    }

    // The reloads the window lets through.
    int reloads = 0;
    // Each call makes another connection, so it is called once per test or every reload would be
    // counted twice.
    void countReloads()
    {
        QObject::connect(&sidebar(), &Sidebar::reloaded, &sidebar(), [this] { ++reloads; });
    }
};

// The folder's label id goes to the service as it stands, the old label is
// deleted after the feeds moved, and the node is filed under its new key.
TEST_F(SidebarRenameTest, aFolderRenameMovesTheFeedsAndRekeysTheNode)
{
    const SidebarNodePtr folder = folderWithFeeds();
    ASSERT_NE(folder, nullptr);
    const QString oldKey = folder->nodeKey();
    const QString oldName = folder->caption();
    QStringList feeds;
    for (const SidebarNodePtr &feed : folder->children())
        feeds.append(feed->nodeKey());
    // The folder must be selected and its rename command enabled before the command is triggered.
    ASSERT_NO_FATAL_FAILURE(selectRow(QStringLiteral("3"), folder, m_manager->menuRenameFolder()));
    m_service.clearRequests();

    m_manager->menuRenameFolder()->trigger();
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->text(), oldName);
    // The edit flag is 1 while the editor is open and goes back to 0 once the edit commits.
    EXPECT_EQ(sidebar().getIsEditing(), 1);
    editor()->selectAll();
    QTest::keyClicks(editor(), QStringLiteral("Renamed"));
    EXPECT_FALSE(test::saveScreenshot(m_controller->theWindow(), QStringLiteral("sidebar-rename"))
                     .isEmpty());
    QTest::keyClick(editor(), Qt::Key_Return);
    // The editor commits once the key's handling is over.
    EXPECT_TRUE(spinUntil([&] { return sidebar().getIsEditing() == 0; }, 10000));

    // The node's new key uses the account's user id, while the request below names the label with
    // "-" in its place.
    const QString newKey = QStringLiteral("user/%1/label/Renamed").arg(userId());
    ASSERT_TRUE(spinUntil([&] { return sidebar().nodeForKey(newKey) != nullptr; }, 30000));
    const QList<TestHttpRequest> edits = m_service.requests(SubscriptionEdit);
    ASSERT_EQ(edits.size(), 1);
    const FormFields edit = FormFields::ofRequest(edits.first().query, edits.first().body);
    EXPECT_EQ(edit.value(QStringLiteral("r")), oldKey);
    EXPECT_EQ(edit.value(QStringLiteral("a")), QStringLiteral("user/-/label/Renamed"));
    // The one edit request names all the folder's feeds in their sidebar order, with the old label
    // id to remove and the new one to add.
    EXPECT_EQ(edit.values(QStringLiteral("s")), feeds);
    const QList<TestHttpRequest> disables = m_service.requests("/reader/api/0/disable-tag");
    ASSERT_EQ(disables.size(), 1);
    // The old label is deleted by a separate disable-tag call naming its old key.
    EXPECT_EQ(FormFields::ofRequest(disables.first().query, disables.first().body)
                  .value(QStringLiteral("s")),
              oldKey);
    EXPECT_TRUE(labelAtService(QStringLiteral("Renamed")));
    EXPECT_FALSE(labelAtService(oldName));

    // The same node object is filed under the new key, and the old key finds nothing.
    EXPECT_EQ(sidebar().nodeForKey(newKey), folder);
    EXPECT_EQ(sidebar().nodeForKey(oldKey), nullptr);
    EXPECT_EQ(folder->nodeKey(), newKey);
    EXPECT_EQ(folder->caption(), QStringLiteral("Renamed"));
}

// A rename that fails says why, and the row keeps the name the service files
// the feeds under. When only the old label's deletion is refused the feeds
// are under the new name at the service, and so is the row.
TEST_F(SidebarRenameTest, aFailedRenameSaysWhyAndTheRowShowsTheServicesName)
{
    const SidebarNodePtr folder = folderWithFeeds();
    ASSERT_NE(folder, nullptr);
    const QString oldKey = folder->nodeKey();
    const QString oldName = folder->caption();
    const QString newName = QStringLiteral("Renamed");
    const QString newKey = QStringLiteral("user/%1/label/Renamed").arg(userId());
    // Counts the service's subscribed feeds filed under a folder name.
    const auto filedUnder = [this](const QString &name) {
        int feeds = 0;
        m_service.withState([&](ReaderServiceState &state) {
            for (const SampleFeed &feed : state.account->feeds())
                feeds += feed.subscribed && feed.folders.contains(name) ? 1 : 0;
        });
        return feeds;
    };
    const int filed = filedUnder(oldName);
    ASSERT_GT(filed, 0);
    // Makes a failure that answers with the given HTTP status.
    const auto status = [](int code) {
        InjectedFailure failure;
        failure.statusCode = code;
        return failure;
    };
    InjectedFailure dropped;
    dropped.dropConnection = true;
    const QByteArray list = "/reader/api/0/subscription/list";
    const struct
    {
        const char *name;
        QByteArray path;
        InjectedFailure failure;
        QString title;
        QString text;
        bool renamed;
    } cases[] = {
        { "the list does not read", list, status(503), QStringLiteral("Folder not renamed"),
          QStringLiteral("The reader service did not send its list of subscriptions, so the "
                         "feeds of '%1' could not be moved. Try again later.")
              .arg(oldName),
          false },
        { "the service is out of reach", list, dropped, QStringLiteral("Folder not renamed"),
          QStringLiteral(
              "The reader service could not be reached. Check your connection and try again."),
          false },
        { "the move is refused", SubscriptionEdit, status(500),
          QStringLiteral("Folder not renamed"),
          QStringLiteral("The reader service refused to move the feeds of '%1' to '%2'.")
              .arg(oldName, newName),
          false },
        // Last: the folder has its new name after it.
        { "only the old label's deletion is refused", "/reader/api/0/disable-tag", status(500),
          QStringLiteral("Folder renamed"),
          QStringLiteral("The feeds of '%1' are in '%2' now, but the reader service may have "
                         "kept the label '%1' as a tag.")
              .arg(oldName, newName),
          true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case injects only its own failure. The first three leave the folder under its old
        // key, so every attempt starts from the same folder.
        m_service.clearFailures();
        m_service.injectFailure(c.path, c.failure);
        ASSERT_NO_FATAL_FAILURE(
            selectRow(QStringLiteral("3"), folder, m_manager->menuRenameFolder()));
        m_manager->menuRenameFolder()->trigger();
        ASSERT_NO_FATAL_FAILURE(typeAndCommit(newName));
        QPointer<QMessageBox> alert;
        ASSERT_TRUE(spinUntil(
            [&] {
                alert = m_controller->theWindow()->findChild<QMessageBox *>(
                    QStringLiteral("folderRenameAlert"));
                return alert && alert->isVisible();
            },
            30000));
        EXPECT_EQ(alert->text(), c.title);
        EXPECT_EQ(alert->informativeText(), c.text);
        EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
        // The screenshot name is the case name with each run of non-word characters turned into
        // '-'; "only the old label's deletion is refused" gives
        // "folder-rename-only-the-old-label-s-deletion-is-refused".
        EXPECT_FALSE(
            test::saveScreenshotWithPopup(m_controller->theWindow(), alert,
                                          QStringLiteral("folder-rename-%1")
                                              .arg(QString::fromLatin1(c.name).replace(
                                                  QRegularExpression("\\W+"), QStringLiteral("-"))))
                .isEmpty());
        alert->button(QMessageBox::Ok)->click();
        // The QPointer becomes null once the alert is deleted after OK.
        ASSERT_TRUE(spinUntil([&] { return alert.isNull(); }, 10000));

        // The row's key, the caption and the service's filing must agree. The three failures keep
        // the old name throughout; when only the deletion failed, all show the new name.
        const QString key = c.renamed ? newKey : oldKey;
        EXPECT_EQ(sidebar().nodeForKey(key), folder);
        EXPECT_EQ(folder->nodeKey(), key);
        EXPECT_EQ(folder->caption(), c.renamed ? newName : oldName);
        EXPECT_EQ(filedUnder(oldName), c.renamed ? 0 : filed);
        EXPECT_EQ(filedUnder(newName), c.renamed ? filed : 0);
    }
    m_service.clearFailures();
}

// The new title reaches the row and the subscription list in one step, so
// the folder's feed menu shows it before any refresh.
TEST_F(SidebarRenameTest, aFeedRenameReachesTheRowAndTheFolderMenu)
{
    const SidebarNodePtr folder = folderWithFeeds();
    ASSERT_NE(folder, nullptr);
    // The folder's first feed is selected through its row under FEEDS and renamed from there.
    const SidebarNodePtr feed = folder->children().first();
    ASSERT_NO_FATAL_FAILURE(
        selectRow(QStringLiteral("2"), feed, m_manager->menuRenameSubscription()));

    m_manager->menuRenameSubscription()->trigger();
    ASSERT_NO_FATAL_FAILURE(typeAndCommit(QStringLiteral("Renamed feed")));
    // The caption and the engine's subscription title change together, and the last edit request
    // carried the new title in its t field.
    ASSERT_TRUE(spinUntil([&] { return feed->caption() == QLatin1String("Renamed feed"); }, 30000));
    for (const SubscriptionObjectPtr &s : m_controller->engine().state().allSubscriptions()) {
        if (s->idname() == feed->nodeKey()) {
            EXPECT_EQ(s->title(), QStringLiteral("Renamed feed"));
        }
    }
    const FormFields edit = FormFields::ofRequest(m_service.requests(SubscriptionEdit).last().query,
                                                  m_service.requests(SubscriptionEdit).last().body);
    EXPECT_EQ(edit.value(QStringLiteral("t")), QStringLiteral("Renamed feed"));

    ASSERT_NO_FATAL_FAILURE(selectRow(QStringLiteral("3"), folder, m_manager->menuRenameFolder()));
    // Selecting the folder rebuilds its feed menu, which must list the new title before any
    // refresh.
    m_manager->sidebarSelectionHasChangedOnMain(folder);
    QStringList titles;
    for (QAction *action : m_manager->subscriptionsMenu()->actions())
        titles.append(action->text());
    EXPECT_TRUE(titles.contains(QStringLiteral("Renamed feed")));
}

// The rename command edits a feed row the node itself does not let the user
// edit; Escape ends the edit, sends nothing, and reloads are let through
// again.
TEST_F(SidebarRenameTest, escapeEndsTheEditAndReloadsGoOn)
{
    const SidebarNodePtr feed = feedWithArticles(1);
    ASSERT_NE(feed, nullptr);
    const QString caption = feed->caption();
    // As a feed first added under a folder is.
    feed->setEditable(false);
    ASSERT_NO_FATAL_FAILURE(
        selectRow(QStringLiteral("2"), feed, m_manager->menuRenameSubscription()));
    m_service.clearRequests();
    countReloads();

    // The rename command opens the editor even though the node is not editable.
    m_manager->menuRenameSubscription()->trigger();
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(sidebar().getIsEditing(), 1);
    QTest::keyClicks(editor(), QStringLiteral("Not sent"));
    // Escape closes the editor at once and clears the edit flag.
    QTest::keyClick(editor(), Qt::Key_Escape);
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(sidebar().getIsEditing(), 0);

    // The count is reset here so earlier reloads do not count; the notification must now be let
    // through.
    reloads = 0;
    NotificationCenter::defaultCenter().postNotification(
        QStringLiteral("wouldyoureloadsidebarplease"));
    EXPECT_GE(reloads, 1);
    // A fixed wait gives any late commit time to be sent; none must reach the service, and the
    // caption stays as it was.
    spinUntil([] { return false; }, 300);
    EXPECT_TRUE(m_service.requests(SubscriptionEdit).isEmpty());
    EXPECT_EQ(feed->caption(), caption);
}

// F2 opens the editor and raises the edit flag, so a reload asked for while
// the user types is declined and one the store makes waits: the typed name
// survives both.
TEST_F(SidebarRenameTest, aReloadWhileTypingKeepsTheTypedName)
{
    SidebarNodePtr feed;
    // Takes the last row under FEEDS whose node is editable, so F2 can open its editor.
    for (const SidebarNodePtr &node : sidebar().getChildrenForNode(QStringLiteral("2"))) {
        if (node->editable())
            feed = node;
    }
    ASSERT_NE(feed, nullptr);
    ASSERT_NO_FATAL_FAILURE(
        selectRow(QStringLiteral("2"), feed, m_manager->menuRenameSubscription()));
    countReloads();

    view().setFocus();
    // The view needs focus for the F2 key press to reach it.
    QTest::keyClick(&view(), Qt::Key_F2);
    QLineEdit *line = editor();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(sidebar().getIsEditing(), 1);
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("Half typed"));

    reloads = 0;
    NotificationCenter::defaultCenter().postNotification(
        QStringLiteral("wouldyoureloadsidebarplease"));
    // While the flag is raised the requested reload is declined, so the count stays 0.
    EXPECT_EQ(reloads, 0);
    // The store's own reload is held back, so after a fixed wait the same editor is still open
    // with the typed text.
    sidebar().reloadData();
    spinUntil([] { return false; }, 300);
    ASSERT_EQ(editor(), line);
    EXPECT_EQ(line->text(), QStringLiteral("Half typed"));

    QTest::keyClick(line, Qt::Key_Escape);
    EXPECT_EQ(sidebar().getIsEditing(), 0);
    // The store's reload is carried out once the editor is gone.
    EXPECT_TRUE(spinUntil([&] { return editor() == nullptr; }, 10000));
    // After the held reload runs, the view's current row is still the feed.
    EXPECT_EQ(view().currentIndex().data(SidebarItemModel::NodeKeyRole).toString(),
              feed->nodeKey());
}

} // namespace
} // namespace tavik
