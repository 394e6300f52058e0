/*
 * Tests the article menus, the list menus, the mark-all-read command and the share-with-note sheet
 * through their public actions and signals. The list menu tests share a fixture that resets the
 * standard user defaults and builds a ListMenus over a real ArticleListModel. Its hooks only count
 * calls or return fixed labels and subscriptions. Each test then checks what reaches the stored
 * defaults and the counters. The command and sheet tests point the reader endpoint at a local port
 * with nothing listening, so service calls fail while the local logic still runs.
 */
#include "app/articles/ArticleStateMenus.h"
#include "app/articles/ListMenus.h"
#include "app/articles/MarkAllReadCommand.h"
#include "app/articles/ShareWithNoteSheet.h"
#include "data/reader/GoogleConnector.h"
#include "platform/UserDefaults.h"
#include "reading/ArticleListModel.h"
#include "reading/ArticleStateActions.h"
#include "reading/BadgeCorrection.h"
#include "reading/MarkAllAsRead.h"
#include "tests/common/TestSupport.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace tavik {
namespace {

// Builds an article with no owner, setting the five flags in the order given, so each test can
// state an article's whole state in one line.
ArticlePtr detachedArticle(bool unread, bool fresh, bool favored, bool like, bool shared)
{
    ArticlePtr article = Article::createDetached();
    article->setUnread(unread);
    article->setFresh(fresh);
    article->setFavored(favored);
    article->setLike(like);
    article->setShared(shared);
    return article;
}

TEST(ArticleStateMenus, itemsFollowTheArticleAndOnlyFreshOnesTurnUnread)
{
    // A null article must give the default-constructed items, so the menus can be refreshed with
    // nothing selected.
    EXPECT_EQ(articleStateItems(nullptr), ArticleStateItems {});
    // Read, fresh, favored, not liked, shared: the expected items differ from those of the old
    // unread article in every position after the first.
    const ArticlePtr freshRead = detachedArticle(false, true, true, false, true);
    EXPECT_EQ(articleStateItems(freshRead.get()),
              (ArticleStateItems { true, true, false, true, false, true }));
    const ArticlePtr oldUnread = detachedArticle(true, false, false, true, false);
    EXPECT_EQ(articleStateItems(oldUnread.get()),
              (ArticleStateItems { true, false, true, false, true, false }));

    ArticleStateActions actions(std::make_shared<GoogleConnector>());
    ArticlePtr selected;
    // The first hook returns the selection, and the lambda captures `selected` by reference, so
    // assigning it later changes what the next aboutToShow sees.
    ArticleStateMenus menus(actions, nullptr, { [&] { return selected; }, {}, {} });
    // With nothing selected, showing the menu disables favor and unread and marks the menu open
    // until aboutToHide.
    emit menus.articleMenu()->aboutToShow();
    EXPECT_FALSE(menus.menuFavor->isEnabled());
    EXPECT_FALSE(menus.menuUnread->isEnabled());
    EXPECT_TRUE(menus.menuIsOpen());
    emit menus.articleMenu()->aboutToHide();
    EXPECT_FALSE(menus.menuIsOpen());

    // Only the fresh article that is already read enables the unread item.
    selected = freshRead;
    emit menus.articleMenu()->aboutToShow();
    EXPECT_TRUE(menus.menuFavor->isChecked());
    EXPECT_TRUE(menus.menuShare->isChecked());
    EXPECT_TRUE(menus.menuUnread->isEnabled());
    // updateTableMenu takes the article directly instead of asking the selection hook.
    menus.updateTableMenu(oldUnread);
    EXPECT_FALSE(menus.markAsUnreadMenu->isEnabled());
    EXPECT_TRUE(menus.likeMenu->isChecked());
    menus.updateTableMenu(nullptr);
    EXPECT_FALSE(menus.addStarMenu->isEnabled());
}

class ListMenusTest : public testing::Test
{
protected:
    // Resetting the defaults first keeps keys stored by one test from leaking into the next.
    void SetUp() override
    {
        UserDefaults::resetStandardUserDefaultsForTests();
        ListMenus::Hooks hooks;
        hooks.reloadList = [this] { ++m_reloads; };
        hooks.checkForLayout = [this] { ++m_layouts; };
        hooks.setSearchfieldText = [this] { ++m_placeholders; };
        // The labels come unsorted, and one has no name after the prefix; the search scope test
        // expects only "Alpha" and "Zeta", in that order.
        hooks.allLabels = [] {
            return QStringList { "user/1/label/Zeta", "user/1/label", "user/1/label/Alpha" };
        };
        hooks.allSubscriptions = [] {
            auto feed = std::make_shared<SubscriptionObject>();
            feed->setIdname("feed/http://a.example/");
            feed->setTitle("A");
            return QList<SubscriptionObjectPtr> { feed };
        };
        // m_list is declared before m_menus, so it is destroyed after the menus that were built
        // over it.
        m_menus = std::make_unique<ListMenus>(m_list, std::move(hooks));
    }
    // Collects the texts of the checked actions in menu order, so a test can check that exactly
    // one item, or none, is checked.
    static QStringList checkedTitles(QMenu *menu)
    {
        QStringList titles;
        for (QAction *action : menu->actions()) {
            if (action->isChecked())
                titles.append(action->text());
        }
        return titles;
    }
    static QStringList titles(QMenu *menu)
    {
        QStringList titles;
        for (QAction *action : menu->actions())
            titles.append(action->text());
        return titles;
    }

    ArticleListModel m_list;
    std::unique_ptr<ListMenus> m_menus;
    // Counters for the three hooks, reset with each new fixture.
    int m_reloads = 0;
    int m_layouts = 0;
    int m_placeholders = 0;
};

TEST_F(ListMenusTest, sortItemsFlipStoreReloadAndCheckTheCurrentKey)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // Starting from "updated", descending, the sort item for the same key flips the direction
    // instead of changing the key.
    m_list.setSortDescriptor({ QStringLiteral("updated"), false });
    m_menus->sortMenu()->actions().at(6)->trigger(); // "updated" again: ascending
    EXPECT_EQ(m_list.sortDescriptor(), (ArticleListModel::SortDescriptor { "updated", true }));
    EXPECT_TRUE(defaults.boolForKey("articlestablesortbydateasc"));
    // A different key starts descending, and the ascending flag is stored as false again.
    m_menus->sortMenu()->actions().at(5)->trigger(); // "title": descending
    EXPECT_EQ(m_list.sortDescriptor(), (ArticleListModel::SortDescriptor { "title", false }));
    EXPECT_EQ(defaults.stringForKey("arttablesort"), QStringLiteral("title"));
    EXPECT_FALSE(defaults.boolForKey("articlestablesortbydateasc"));
    // One list reload for each of the two sort triggers.
    EXPECT_EQ(m_reloads, 2);
    emit m_menus->sortMenu()->aboutToShow();
    EXPECT_EQ(checkedTitles(m_menus->sortMenu()), QStringList { "Title" });
}

TEST_F(ListMenusTest, layoutItemsStoreTheLayoutAndRearrange)
{
    // Layout 2 stores the vertical design and checks "Three Columns" when the menu is shown.
    m_menus->layoutMenuClicked(2);
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey("verticaldesign"));
    emit m_menus->layoutMenu()->aboutToShow();
    EXPECT_EQ(checkedTitles(m_menus->layoutMenu()), QStringList { "Three Columns" });
    // After layouts 1 and 7 the vertical flag is off again. Three clicks give only two layout
    // checks, so one of these clicks does not reach that hook.
    m_menus->layoutMenuClicked(1);
    m_menus->layoutMenuClicked(7);
    EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey("verticaldesign"));
    EXPECT_EQ(m_layouts, 2);
}

TEST_F(ListMenusTest, searchScopeChecksTheScopeAndListsFoldersAndSubscriptions)
{
    // Scope 203 stores the starred stream as the search target and calls the placeholder hook
    // once.
    m_menus->setSearchIn(203);
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("searchIn"),
              QStringLiteral("user/-/state/com.google/starred"));
    EXPECT_EQ(m_placeholders, 1);
    QMenu *menu = m_menus->searchScopeMenu();
    emit menu->aboutToShow();
    EXPECT_EQ(checkedTitles(menu), QStringList { "Starred Items" });
    QMenu *folders = nullptr;
    QMenu *subscriptions = nullptr;
    // The folder and subscription submenus are found by their "tag" property, 301 and 302, not by
    // position.
    for (QAction *action : menu->actions()) {
        if (action->property("tag").toInt() == 301)
            folders = action->menu();
        if (action->property("tag").toInt() == 302)
            subscriptions = action->menu();
    }
    ASSERT_TRUE(folders && subscriptions);
    // Folder titles keep the part after the label prefix, sorted, and the bare prefix gives no
    // entry.
    EXPECT_EQ(titles(folders), (QStringList { "Alpha", "Zeta" }));
    // Picking a subscription stores its id; reopened, the menu then has no checked item at the top
    // level.
    subscriptions->actions().first()->trigger();
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("searchIn"),
              QStringLiteral("feed/http://a.example/"));
    emit menu->aboutToShow();
    EXPECT_TRUE(checkedTitles(menu).isEmpty());
}

TEST_F(ListMenusTest, searchModesToggleFromTheScopeMenuAndOneStaysOn)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // The modes are stored as strings "0" and "1" but read back with integerForKey below.
    defaults.setString("searchModeL", "0");
    defaults.setString("searchModeR", "1");
    QMenu *menu = m_menus->searchScopeMenu();
    emit menu->aboutToShow();
    QAction *left = menu->findChild<QAction *>(QStringLiteral("searchModeL"));
    QAction *right = menu->findChild<QAction *>(QStringLiteral("searchModeR"));
    ASSERT_TRUE(left && right);
    ASSERT_TRUE(menu->actions().contains(left) && menu->actions().contains(right));
    EXPECT_EQ(left->property("tag").toInt(), 101);
    EXPECT_EQ(right->property("tag").toInt(), 102);
    EXPECT_FALSE(left->isChecked());
    EXPECT_TRUE(right->isChecked());

    struct Step
    {
        const char *clicked;
        int left;
        int right;
    };
    // Trace from L 0, R 1: clicking R leaves it on, since it is the only one on; L turns on (1,
    // 1); R turns off (1, 0); L stays on as the only one; R turns on (1, 1); L turns off (0, 1).
    const Step steps[] = {
        { "searchModeR", 0, 1 }, // the only one on stays on
        { "searchModeL", 1, 1 },
        { "searchModeR", 1, 0 },
        { "searchModeL", 1, 0 }, // again the only one on
        { "searchModeR", 1, 1 },
        { "searchModeL", 0, 1 },
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.clicked);
        (QString::fromLatin1(step.clicked) == left->objectName() ? left : right)->trigger();
        EXPECT_EQ(defaults.integerForKey("searchModeL"), step.left);
        EXPECT_EQ(defaults.integerForKey("searchModeR"), step.right);
        EXPECT_EQ(left->isChecked(), step.left == 1);
        EXPECT_EQ(right->isChecked(), step.right == 1);
    }
    // Opened again, the items show what is stored.
    defaults.setInteger("searchModeL", 1);
    emit menu->aboutToShow();
    EXPECT_TRUE(left->isChecked());
    EXPECT_TRUE(right->isChecked());
}

TEST(MarkAllReadCommand, asksForAllItemsUntilTheUserSaysNoMore)
{
    UserDefaults::resetStandardUserDefaultsForTests();
    // Nothing listens there: the service call fails, and nothing changes.
    qputenv("TAVIK_ENDPOINT_READER", "http://127.0.0.1:1");
    MarkAllReadCommand command(
        std::make_shared<MarkAllAsRead>(std::make_shared<GoogleConnector>(), nullptr), nullptr);
    int asked = 0;
    MarkAllReadCommand::Answer answer;
    // Replaces the dialog: each call counts a question and returns the current `answer`, read by
    // reference.
    command.setConfirmation([&](QWidget *) {
        ++asked;
        return answer;
    });
    UserDefaults &defaults = UserDefaults::standardUserDefaults();

    // The first answer field declines; the second, the "don't warn again" box, is ticked but must
    // not be stored when declining.
    answer = { false, true }; // "No" keeps the box's state out
    command.markAllArticlesReadMenu(allItemsKeys()[0]);
    EXPECT_FALSE(defaults.boolForKey("dontwarnforallread"));
    // Marking a single feed does not ask, so the count stays at 1, while the dock menu's mark-all
    // asks again.
    command.markAllArticlesReadMenu(QStringLiteral("feed/http://a.example/"));
    EXPECT_EQ(asked, 1);
    command.markAllAsReadDockMenu();
    EXPECT_EQ(asked, 2);

    // Accepting with the box ticked stores dontwarnforallread, and the next dock menu call no
    // longer asks: the count stays at 3.
    answer = { true, true };
    command.markAllArticlesReadMenu(allItemsKeys()[1]);
    EXPECT_TRUE(defaults.boolForKey("dontwarnforallread"));
    command.markAllAsReadDockMenu();
    EXPECT_EQ(asked, 3);
    // The endpoint stays set: the workers may still be asking (this test
    // runs in a process of its own).
}

TEST(ShareWithNoteSheet, opensForAnUnsharedArticleAndKeepsItsNote)
{
    qputenv("TAVIK_ENDPOINT_READER", "http://127.0.0.1:1");
    ArticleStateActions actions(std::make_shared<GoogleConnector>());
    QWidget window;
    window.show();
    ShareWithNoteSheet sheet(actions, &window);

    // An article already shared does not open the sheet.
    const ArticlePtr shared = detachedArticle(false, false, false, false, true);
    sheet.articlesTableMenuShareWithNoteAction(shared);
    EXPECT_FALSE(sheet.isVisible()); // unshared at once instead

    const ArticlePtr article = detachedArticle(false, false, false, false, false);
    // An unshared article opens the sheet and is kept as the clicked article.
    sheet.articlesTableMenuShareWithNoteAction(article);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.clickedArticle(), article);
    sheet.shareWithNoteText()->setPlainText(QStringLiteral("worth it"));
    // Cancel hides the sheet but keeps the note; reopening for the same article shows "worth it"
    // again.
    sheet.shareWithNoteCancelClicked();
    EXPECT_FALSE(sheet.isVisible());
    sheet.articlesTableMenuShareWithNoteAction(article);
    EXPECT_EQ(sheet.shareWithNoteText()->toPlainText(), QStringLiteral("worth it"));
    sheet.shareWithNoteCancelClicked();
    // Waits for the queued actions before the sheet, window and actions go out of scope.
    actions.waitUntilIdle();
}

} // namespace
} // namespace tavik
