#include "app/sidebar/SidebarItemModel.h"
#include "app/sidebar/SidebarView.h"
#include "app/sidebar/SubscriptionManager.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/common/Screenshot.h"
#include "tools/ReaderItemId.h"
#include "tools/SampleAccountGenerator.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTest>

namespace tavik {
namespace {

// A folder renamed from the sidebar's context menu, as a user renames it, on
// the stand-in's sample account.
class FolderRenameTest : public MainWindowTest
{
protected:
    Sidebar &sidebar() { return m_controller->sidebar(); }
    SidebarView &view() { return *m_controller->sidebarView(); }

    QString label(const QString &name)
    {
        QString stream;
        m_service.withState(
            [&](ReaderServiceState &state) { stream = state.account->labelStream(name); });
        return stream;
    }

    // Right-clicks the node's row under `parentKey`: the press selects the
    // row, the menu is set up for it and opens.
    void openContextMenu(const QString &key, const QString &parentKey)
    {
        const QModelIndex index = view().itemModel()->indexFor(sidebar().nodeForKey(key),
                                                               sidebar().nodeForKey(parentKey));
        ASSERT_TRUE(index.isValid()) << key.toStdString();
        view().scrollTo(index);
        const QPoint at = view().visualRect(index).center();
        QTest::mouseClick(view().viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view().viewport()->mapToGlobal(at));
        QApplication::sendEvent(view().viewport(), &event);
        ASSERT_TRUE(spinUntil([this] { return contextMenu()->isVisible(); }, 10000));
    }

    QMenu *contextMenu() { return m_controller->subscriptions()->contextMenu(); }

    // Chooses the visible item of the open context menu titled `text`.
    void choose(const QString &text)
    {
        QAction *chosen = nullptr;
        for (QAction *action : contextMenu()->actions()) {
            if (action->isVisible() && action->text() == text)
                chosen = action;
        }
        ASSERT_NE(chosen, nullptr) << text.toStdString();
        ASSERT_TRUE(chosen->isEnabled());
        contextMenu()->hide();
        chosen->trigger();
    }

    QLineEdit *editor()
    {
        for (QLineEdit *line : view().viewport()->findChildren<QLineEdit *>()) {
            if (line->isVisible())
                return line;
        }
        return nullptr;
    }

    void rename(const QString &from, const QString &to)
    {
        ASSERT_NO_FATAL_FAILURE(openContextMenu(label(from), QStringLiteral("3")));
        ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("Rename Folder")));
        QLineEdit *line = editor();
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(line->text(), from);
        line->selectAll();
        // The test library types ASCII only; any other character comes as a
        // keyboard layout sends it, a key event with the character's text.
        for (const QChar c : to) {
            if (c.unicode() < 0x80)
                QTest::keyClick(line, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, line, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
        QTest::keyClick(line, Qt::Key_Return);
        ASSERT_TRUE(spinUntil(
            [&] {
                return sidebar().getIsEditing() == 0 && !sidebar().nodeForKey(label(from))
                    && sidebar().nodeForKey(label(to));
            },
            30000));
    }

    // Selects the stream and scrolls its list to the end: every row it lists.
    QStringList listed(const QString &key)
    {
        ArticleListController &paging = m_controller->articleList();
        if (m_controller->selectedNodeKey() == key) {
            // Choosing the selected row again loads nothing.
            const quint64 before = paging.generation();
            sidebar().selectItem(SyncContext::ReadingList);
            spinUntil([&] { return paging.generation() > before; }, 30000);
        }
        const quint64 before = paging.generation();
        EXPECT_TRUE(sidebar().canSelectItem(key)) << key.toStdString();
        sidebar().selectItem(key);
        EXPECT_TRUE(spinUntil(
            [&] { return paging.generation() > before && !paging.isLoadingArticles(); }, 30000));
        QScrollBar *scrollBar = m_controller->articlesTable()->verticalScrollBar();
        EXPECT_TRUE(spinUntil(
            [&] {
                scrollBar->setValue(scrollBar->maximum());
                return paging.hasNoMoreItems() && !paging.loadingmoreitems()
                    && !paging.isLoadingArticles();
            },
            60000));
        QStringList postIDs;
        for (const ArticlePtr &article : m_controller->articlesArrayController().arrangedObjects())
            postIDs.append(article->postID());
        return postIDs;
    }

    QSet<QString> feedsOf(const QString &key)
    {
        QSet<QString> feeds;
        for (const SidebarNodePtr &feed : sidebar().getChildrenForNode(key))
            feeds.insert(feed->nodeKey());
        return feeds;
    }

    // The folder rows of FOLDERS captioned `name`.
    int foldersNamed(const QString &name)
    {
        int rows = 0;
        for (const SidebarNodePtr &folder : sidebar().getChildrenForNode(QStringLiteral("3")))
            rows += folder->caption() == name ? 1 : 0;
        return rows;
    }

    // The folder names a feed's context menu offers, the checked ones apart.
    void foldersOfFeedMenu(const QString &folderKey, QStringList &offered, QStringList &checked)
    {
        sidebar().expandItem(folderKey);
        const SidebarNodePtr feed = sidebar().getChildrenForNode(folderKey).value(0);
        ASSERT_TRUE(feed);
        ASSERT_NO_FATAL_FAILURE(openContextMenu(feed->nodeKey(), folderKey));
        for (QAction *action : m_controller->subscriptions()->labelsMenu()->actions()) {
            if (!action->isCheckable())
                continue;
            offered.append(action->text());
            if (action->isChecked())
                checked.append(action->text());
        }
        contextMenu()->hide();
    }
};

// The service changed the folder since the window last read its list: one
// of its feeds unsubscribed from, a loose feed filed into it. The rename
// moves what the service files there now: none is left without a folder,
// and the feed gone does not make the service refuse the move.
TEST_F(FolderRenameTest, aRenameMovesTheFeedsTheServiceFilesThereNow)
{
    UserDefaults::standardUserDefaults().setDouble(QStringLiteral("syncinterval"), 600);
    ASSERT_NO_FATAL_FAILURE(signInAndSync(options()));
    const QString from = QStringLiteral("Technology");
    const QString to = QStringLiteral("Computing");
    QString gone, filed;
    m_service.withState([&](ReaderServiceState &state) {
        for (SampleFeed &feed : state.account->feeds()) {
            if (feed.folders.contains(from) && gone.isEmpty()) {
                feed.subscribed = false;
                feed.folders.clear();
                gone = feed.streamId;
            } else if (feed.subscribed && feed.folders.isEmpty() && filed.isEmpty()) {
                feed.folders.append(from);
                filed = feed.streamId;
            }
        }
    });
    ASSERT_FALSE(gone.isEmpty());
    ASSERT_FALSE(filed.isEmpty());
    ASSERT_TRUE(feedsOf(label(from)).contains(gone));

    ASSERT_NO_FATAL_FAILURE(rename(from, to));
    m_service.withState([&](ReaderServiceState &state) {
        int moved = 0;
        for (const SampleFeed &feed : state.account->feeds()) {
            EXPECT_FALSE(feed.folders.contains(from)) << feed.streamId.toStdString();
            moved += feed.folders.contains(to) ? 1 : 0;
            if (feed.streamId == filed) {
                EXPECT_TRUE(feed.folders.contains(to));
            }
        }
        EXPECT_GT(moved, 1);
    });
}

// Renamed to a free name the folder keeps its rows and feeds; renamed onto
// another folder's name the two are one row holding the feeds and rows of
// both, each once. The lists and the feeds' folder menus follow at once, and
// stay so after Reload and after the next start on the same store.
TEST_F(FolderRenameTest, aRenamedFolderListsItsRowsUnderTheNewName)
{
    struct Case
    {
        QString from;
        QString to;
        // What the folder lists, its feeds and its badge, known before the rename.
        QSet<QString> rows;
        QSet<QString> feeds;
        qint64 badge = 0;
    };
    QList<Case> cases = {
        { QStringLiteral("Cooking"), QStringLiteral("Kitchen"), {}, {} },
        { QStringLiteral("Technology"), QStringLiteral("News"), {}, {} },
    };

    ASSERT_NO_FATAL_FAILURE(signInAndSync(options()));
    for (Case &c : cases) {
        qsizetype rowsOfEach = 0;
        qsizetype feedsOfEach = 0;
        for (const QString &name : { c.from, c.to }) {
            if (!sidebar().nodeForKey(label(name)))
                continue;
            const QStringList rows = listed(label(name));
            rowsOfEach += rows.size();
            c.rows.unite(QSet<QString>(rows.cbegin(), rows.cend()));
            feedsOfEach += feedsOf(label(name)).size();
            c.feeds.unite(feedsOf(label(name)));
        }
        // The merge has a feed, and so rows, in both folders.
        if (c.to == QLatin1String("News")) {
            ASSERT_LT(c.feeds.size(), feedsOfEach);
            ASSERT_LT(c.rows.size(), rowsOfEach);
        }
        ASSERT_FALSE(c.rows.isEmpty()) << c.from.toStdString();
        ASSERT_NO_FATAL_FAILURE(rename(c.from, c.to));
        // Free name: the badge is the folder's; merged: the service's count
        // of the merged label.
        c.badge = unreadAtService(label(c.to));
    }

    const auto check = [&](const char *when) {
        for (const Case &c : cases) {
            SCOPED_TRACE(when + (": " + c.from + " -> " + c.to).toStdString());
            const QString key = label(c.to);
            EXPECT_FALSE(sidebar().nodeForKey(label(c.from)));
            EXPECT_EQ(foldersNamed(c.to), 1);
            EXPECT_EQ(foldersNamed(c.from), 0);
            EXPECT_EQ(sidebar().getChildrenForNode(key).size(), c.feeds.size());
            EXPECT_EQ(feedsOf(key), c.feeds);
            EXPECT_EQ(sidebar().getBadge(key), c.badge);
            const QStringList rows = listed(key);
            EXPECT_EQ(rows.size(), c.rows.size());
            EXPECT_EQ(QSet<QString>(rows.cbegin(), rows.cend()), c.rows);
            QStringList offered, checked;
            ASSERT_NO_FATAL_FAILURE(foldersOfFeedMenu(key, offered, checked));
            EXPECT_TRUE(offered.contains(c.to));
            EXPECT_FALSE(offered.contains(c.from));
            EXPECT_TRUE(checked.contains(c.to));
        }
    };
    check("renamed");
    listed(label(QStringLiteral("Kitchen")));
    m_controller->articlesTable()->scrollToTop();
    EXPECT_FALSE(test::saveScreenshot(m_controller->theWindow(), QStringLiteral("renamed-folder"))
                     .isEmpty());

    // The next start before any pass, with the service out of reach: the
    // window as the store and the kept lists have it. Without the timers
    // the cycle's end fires no pass; the engine is busy from the start until
    // the cycle has run its course against the closed port.
    const quint16 port = m_service.port();
    m_controller.reset();
    m_service.stop();
    MainWindowController::Options beforeAnyPass = options();
    beforeAnyPass.startTimerThreads = false;
    m_controller = std::make_unique<MainWindowController>(beforeAnyPass);
    m_controller->theWindow()->resize(1200, 800);
    ASSERT_TRUE(spinUntil(
        [this] {
            return !m_controller->selectedNodeKey().isEmpty()
                && sidebar().nodeForKey(label(QStringLiteral("Kitchen")))
                && m_controller->engine().isIdle();
        },
        60000));
    check("after a restart with the service out of reach");

    m_controller.reset();
    ASSERT_TRUE(m_service.start(port));
    ASSERT_NO_FATAL_FAILURE(openWindowAgain());

    // Reload stops a pass that the status line still shows as running, and
    // the line follows the passes on a tick of its own: it has caught up
    // with the rest once the button shows its refresh image again.
    QAction *reload = m_controller->theWindow()->findChild<QAction *>("reloadToolbarButton");
    ASSERT_NE(reload, nullptr);
    ASSERT_TRUE(spinUntil(
        [&] { return reload->property("imageName").toString() == QLatin1String("09refresh"); },
        30000));
    const int firedBefore = m_refreshes->fired();
    reload->trigger();
    ASSERT_TRUE(spinUntil(
        [&] { return m_refreshes->askedSince(firedBefore) && m_controller->engine().isIdle(); },
        60000));
    check("after Reload");

    m_controller.reset();
    ASSERT_NO_FATAL_FAILURE(openWindowAgain());
    check("after a restart");
}

// Renamed to a tag's name, the folder holds the tagged items too: its badge
// is the service's count of the label from the rename on, not the folder's
// old one.
TEST_F(FolderRenameTest, aFolderRenamedToATagsNameShowsTheServicesCountOfTheLabel)
{
    UserDefaults::standardUserDefaults().setDouble(QStringLiteral("syncinterval"), 600);
    ASSERT_NO_FATAL_FAILURE(signInAndSync(options()));
    const QString from = QStringLiteral("Cooking");
    const QString to = QStringLiteral("Favourites");
    ASSERT_GT(unreadAtService(label(to)), 0);
    const qint64 folderBefore = sidebar().getBadge(label(from));
    ASSERT_NO_FATAL_FAILURE(rename(from, to));
    ASSERT_NE(unreadAtService(label(to)), folderBefore);
    EXPECT_EQ(sidebar().getBadge(label(to)), unreadAtService(label(to)));
}

// A folder's name may hold "/": the service keeps such names and the
// sidebar lets the user give one. Such a folder is one row captioned with the
// whole name, listing the rows of its feeds, and a feed whose address holds
// "/label/" stays a feed. So it stays after Reload and at the next start.
TEST_F(FolderRenameTest, aFolderNameHoldingASlashIsOneName)
{
    const QString heldFromStart = QStringLiteral("Technik/Software");
    const QString renamedTo = QStringLiteral("Rezepte/Küche");
    const QString labelFeed = QStringLiteral("feed/http://labels.example.com/label/news");
    // The service's folder "Technology" is "Technik/Software" from the start.
    m_service.withState([&](ReaderServiceState &state) {
        ReaderAccount &account = *state.account;
        for (SampleFeed &feed : account.feeds())
            feed.folders.replaceInStrings(QRegularExpression(QStringLiteral("^Technology$")),
                                          heldFromStart);
        SampleFeed feed;
        feed.streamId = labelFeed;
        feed.title = QStringLiteral("Label News");
        feed.htmlUrl = QStringLiteral("http://labels.example.com/");
        feed.sortId = ReaderAccount::sortIdFor(labelFeed);
        SampleAccountGenerator::addItemsForNewFeed(account, feed, 12,
                                                   QDateTime::currentMSecsSinceEpoch() * 1000);
        account.feeds().append(feed);
    });
    // The rows the service lists for a stream.
    const auto rowsAtService = [this](const QString &stream) {
        QSet<QString> rows;
        m_service.withState([&](ReaderServiceState &state) {
            for (const SampleItem &item : state.account->items()) {
                if (state.account->membership(item, stream))
                    rows.insert(ReaderItemId::atomId(item.id));
            }
        });
        return rows;
    };

    ASSERT_NO_FATAL_FAILURE(signInAndSync(options()));
    struct Folder
    {
        QString name;
        QSet<QString> rows;
        QSet<QString> feeds;
    };
    QList<Folder> folders { { heldFromStart, rowsAtService(label(heldFromStart)),
                              feedsOf(label(heldFromStart)) } };
    const QStringList cooking = listed(label(QStringLiteral("Cooking")));
    folders.append({ renamedTo, QSet<QString>(cooking.cbegin(), cooking.cend()),
                     feedsOf(label(QStringLiteral("Cooking"))) });
    const QSet<QString> labelFeedRows = rowsAtService(labelFeed);
    ASSERT_FALSE(labelFeedRows.isEmpty());
    ASSERT_NO_FATAL_FAILURE(rename(QStringLiteral("Cooking"), renamedTo));

    const auto check = [&](const char *when) {
        for (const Folder &folder : folders) {
            SCOPED_TRACE(when + (": " + folder.name).toStdString());
            const QString key = label(folder.name);
            ASSERT_FALSE(folder.rows.isEmpty());
            ASSERT_TRUE(sidebar().nodeForKey(key));
            EXPECT_EQ(foldersNamed(folder.name), 1);
            EXPECT_EQ(feedsOf(key), folder.feeds);
            EXPECT_EQ(sidebar().getBadge(key), unreadAtService(key));
            const QStringList rows = listed(key);
            EXPECT_EQ(rows.size(), folder.rows.size());
            EXPECT_EQ(QSet<QString>(rows.cbegin(), rows.cend()), folder.rows);
            QStringList offered, checked;
            ASSERT_NO_FATAL_FAILURE(foldersOfFeedMenu(key, offered, checked));
            EXPECT_TRUE(offered.contains(folder.name)) << offered.join(", ").toStdString();
            EXPECT_TRUE(checked.contains(folder.name)) << checked.join(", ").toStdString();
        }
        SCOPED_TRACE(when + (": " + labelFeed).toStdString());
        const SidebarNodePtr feed = sidebar().nodeForKey(labelFeed);
        ASSERT_TRUE(feed);
        EXPECT_EQ(feed->parentKey(), QStringLiteral("2"));
        const QStringList rows = listed(labelFeed);
        EXPECT_EQ(QSet<QString>(rows.cbegin(), rows.cend()), labelFeedRows);
    };
    check("renamed");
    listed(label(renamedTo));
    m_controller->articlesTable()->scrollToTop();
    EXPECT_FALSE(
        test::saveScreenshot(m_controller->theWindow(), QStringLiteral("folder-name-with-slash"))
            .isEmpty());

    QAction *reload = m_controller->theWindow()->findChild<QAction *>("reloadToolbarButton");
    ASSERT_NE(reload, nullptr);
    // While anything loads the button stops rather than reloads.
    ASSERT_TRUE(spinUntil(
        [this] {
            return m_controller->engine().isIdle()
                && !m_controller->engine().state().isCurrentlyLoading.load();
        },
        60000));
    m_service.clearRequests();
    reload->trigger();
    ASSERT_TRUE(spinUntil(
        [this] {
            return !m_service.requests("/reader/api/0/unread-count").isEmpty()
                && m_controller->engine().isIdle();
        },
        60000));
    check("after Reload");

    m_controller.reset();
    ASSERT_NO_FATAL_FAILURE(openWindowAgain());
    check("after a restart");
}

// The window changes folders, subscriptions or read states while a pass's
// unread counts are on their way (the stand-in holds them), after it moved a
// badge itself (a read and its undoing) or not. Counts asked for before the
// change set no badge over it: after the pass every folder's and feed's badge
// is the service's count, and with folders without unread items hidden, every
// folder with unread items is there.
TEST_F(FolderRenameTest, countsAskedForBeforeAChangeInTheWindowSetNoBadgeOverIt)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(QStringLiteral("hidereadfolders"), true);
    // Every pass is one the test asks for.
    defaults.setDouble(QStringLiteral("syncinterval"), 600);
    ASSERT_NO_FATAL_FAILURE(signInAndSync(options()));
    QAction *reload = m_controller->theWindow()->findChild<QAction *>("reloadToolbarButton");
    ASSERT_NE(reload, nullptr);
    QAction *markAll = m_controller->theWindow()->findChild<QAction *>("menumarkAllReadItem");
    ASSERT_NE(markAll, nullptr);
    SubscriptionManager &subscriptions = *m_controller->subscriptions();
    const auto idle = [&] {
        return spinUntil(
            [&] {
                return m_controller->engine().isIdle() && subscriptions.isIdle()
                    && !m_controller->engine().state().isCurrentlyLoading.load();
            },
            60000);
    };
    const auto unreadFolders = [&] {
        QStringList folders;
        m_service.withState([&](ReaderServiceState &state) {
            for (const QString &name : state.account->labels()) {
                const QString stream = state.account->labelStream(name);
                if (state.account->isFolder(name) && state.account->unreadCount(stream) > 0)
                    folders.append(stream);
            }
        });
        return folders;
    };
    const auto expectTheServicesBadges = [&] {
        for (const QString &folder : unreadFolders()) {
            EXPECT_TRUE(sidebar().nodeForKey(folder)) << folder.toStdString();
            EXPECT_EQ(sidebar().getBadge(folder), unreadAtService(folder)) << folder.toStdString();
        }
        for (const SidebarNodePtr &feed : sidebar().getChildrenForNode(QStringLiteral("2")))
            EXPECT_EQ(sidebar().getBadge(feed->nodeKey()), unreadAtService(feed->nodeKey()))
                << feed->nodeKey().toStdString();
        EXPECT_EQ(sidebar().getBadge(SyncContext::ReadingList),
                  unreadAtService(SyncContext::ReadingList));
    };
    // A folder with unread items, one of its feeds and another such folder
    // that does not hold it.
    struct Picked
    {
        SidebarNodePtr folder;
        SidebarNodePtr feed;
        SidebarNodePtr other;
    };
    const auto pick = [&]() -> Picked {
        const QStringList folders = unreadFolders();
        for (const QString &key : folders) {
            for (const SidebarNodePtr &child : sidebar().getChildrenForNode(key)) {
                for (const QString &otherKey : folders) {
                    if (otherKey != key && !feedsOf(otherKey).contains(child->nodeKey()))
                        return { sidebar().nodeForKey(key), child, sidebar().nodeForKey(otherKey) };
                }
            }
        }
        return {};
    };

    int renamed = 0;
    int subscribed = 0;
    const struct
    {
        const char *name;
        std::function<void(const SidebarNodePtr &, const SidebarNodePtr &, const SidebarNodePtr &)>
            change;
        bool onAFolder = true;
    } changes[] = {
        { "a rename",
          [&](const SidebarNodePtr &folder, const SidebarNodePtr &, const SidebarNodePtr &) {
              rename(folder->caption(), QStringLiteral("Renamed %1").arg(++renamed));
          } },
        { "a move",
          [&](const SidebarNodePtr &, const SidebarNodePtr &feed, const SidebarNodePtr &other) {
              subscriptions.manageSubscriptionDrop(other, feed);
          } },
        { "a mark-all-as-read",
          [&](const SidebarNodePtr &folder, const SidebarNodePtr &, const SidebarNodePtr &) {
              sidebar().selectItem(folder->nodeKey());
              ASSERT_TRUE(spinUntil([&] { return markAll->isEnabled(); }, 10000));
              markAll->trigger();
              ASSERT_TRUE(
                  spinUntil([&] { return unreadAtService(folder->nodeKey()) == 0; }, 30000));
          } },
        { "a subscription",
          [&](const SidebarNodePtr &, const SidebarNodePtr &, const SidebarNodePtr &) {
              subscriptions.addRSSFeedWindowSaveClicked(
                  m_service.url("/feeds/held" + QByteArray::number(++subscribed) + ".xml")
                      .toString(),
                  QStringLiteral("---"));
          },
          false },
    };
    for (const bool badgeEdited : { false, true }) {
        for (const auto &change : changes) {
            SCOPED_TRACE(std::string(change.name) + (badgeEdited ? ", a badge edited" : ""));
            ASSERT_TRUE(idle());
            const Picked picked = pick();
            ASSERT_TRUE(!change.onAFolder || (picked.folder && picked.feed && picked.other));
            std::atomic<bool> released { false };
            InjectedFailure held;
            held.times = 1;
            held.heldUntil = [&released] { return released.load(); };
            m_service.injectFailure("/reader/api/0/unread-count", held);
            m_service.clearRequests();
            reload->trigger();
            ASSERT_TRUE(spinUntil(
                [&] { return !m_service.requests("/reader/api/0/unread-count").isEmpty(); },
                30000));
            if (badgeEdited) {
                // A read, and its undoing: the window moves the badge twice.
                const QString key = SyncContext::ReadingList;
                const qint64 badge = sidebar().getBadge(key);
                sidebar().setBadgeFromMain(key, badge - 1);
                sidebar().setBadgeFromMain(key, badge);
            }
            ASSERT_NO_FATAL_FAILURE(change.change(picked.folder, picked.feed, picked.other));
            ASSERT_TRUE(spinUntil([&] { return subscriptions.isIdle(); }, 30000));
            released = true;
            ASSERT_TRUE(idle());
            expectTheServicesBadges();
            if (HasFailure())
                return;
        }
    }
    sidebar().expandItem(QStringLiteral("3"));
    EXPECT_FALSE(
        test::saveScreenshot(m_controller->theWindow(), QStringLiteral("badges-after-window-changes"))
            .isEmpty());
}

} // namespace
} // namespace tavik
