/*
 * Checks article commands that live outside the Article menu: the tray menu's status items, the
 * context menu's effect on the window's other commands, and the comment and edit-tags sheet items.
 * The status-bar fixture gives StatusBarMenuItems hooks that read the fixture's selection and
 * sidebar focus and record each triggered command with its article. It shows the items in a
 * DockMenu ahead of a Quit action. The sheet fixture starts from fresh defaults and an empty
 * shared database, so the rows a test inserts decide which labels an article shows.
 */
#include "app/articles/ArticleActionStates.h"
#include "app/articles/ArticleSheetItems.h"
#include "app/articles/ArticleStateMenus.h"
#include "app/desktop/DockMenu.h"
#include "app/desktop/StatusBarMenuItems.h"
#include "data/reader/GoogleConnector.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/UserDefaults.h"
#include "reading/ArticleStateActions.h"
#include "tests/common/Screenshot.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStringListModel>
#include <QTest>
#include <gtest/gtest.h>

namespace tavik {
namespace {

// Builds a detached article with the flags in the order unread, fresh, favored, shared;
// articleWith(false, true, false, false) is a read, fresh article that is neither starred nor
// shared.
ArticlePtr articleWith(bool unread, bool fresh, bool favored, bool shared)
{
    ArticlePtr article = Article::createDetached();
    article->setUnread(unread);
    article->setFresh(fresh);
    article->setFavored(favored);
    article->setShared(shared);
    return article;
}

// Gives a separator as "-" and any other action by its object name, so a menu's whole layout
// compares as one list.
QStringList actionNames(const QMenu *menu)
{
    QStringList result;
    for (const QAction *action : menu->actions())
        result.append(action->isSeparator() ? QStringLiteral("-") : action->objectName());
    return result;
}

class StatusBarMenuTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::resetStandardUserDefaultsForTests();
        StatusBarMenuItems::Hooks hooks;
        // Each hook captures this and reads the fixture when called, so a test can change
        // m_selected, m_sidebarFocus or a preference between openings and the next opening sees
        // it.
        hooks.selectedArticle = [this] { return m_selected; };
        hooks.refreshArticleCommands = [this] {
            ArticleActionStates::apply(&m_window, ArticleActionStates::factsFor(m_selected, {}));
        };
        hooks.sidebarHasFocus = [this] { return m_sidebarFocus; };
        // The command hooks only record a name with the article they were handed, in call order,
        // so a test checks both which command ran and on what.
        hooks.toggleUnread = [this](const ArticlePtr &a) { m_calls.append({ "unread", a }); };
        hooks.toggleFavor = [this](const ArticlePtr &a) { m_calls.append({ "favor", a }); };
        hooks.openWebsite = [this] { m_calls.append({ "website", m_selected }); };
        hooks.editTags = [this](const ArticlePtr &a) { m_calls.append({ "tags", a }); };
        m_items = std::make_unique<StatusBarMenuItems>(&m_window, std::move(hooks));
        m_quit = new QAction(QStringLiteral("Quit"), &m_window);
        m_quit->setObjectName(QStringLiteral("quitItem"));
        // Quit is appended after the status items, so the dock menu ends with it; watch ties the
        // items to that menu's opening.
        QList<QAction *> trailing = m_items->items();
        trailing.append(m_quit);
        m_dock = std::make_unique<DockMenu>(DockMenu::Parts { nullptr, {}, trailing });
        m_items->watch(m_dock->appDockMenu());
    }

    QAction *named(const char *name) const
    {
        // Finds an action by object name among the window's children, so it only finds actions
        // that were created with m_window as their parent.
        return m_window.findChild<QAction *>(QLatin1String(name));
    }

    QMainWindow m_window;
    ArticlePtr m_selected;
    bool m_sidebarFocus = false;
    QList<std::pair<QString, ArticlePtr>> m_calls;
    std::unique_ptr<StatusBarMenuItems> m_items;
    std::unique_ptr<DockMenu> m_dock;
    QAction *m_quit = nullptr;
};

TEST_F(StatusBarMenuTest, trayMenuHoldsTheArticleItemsBeforeQuit)
{
    QMenu *menu = m_dock->appDockMenu();
    // The items are placed and refreshed when the menu is about to show, so the signal is emitted
    // before the actions are read.
    emit menu->aboutToShow();
    EXPECT_EQ(actionNames(menu),
              (QStringList { "markAllAsReadDockMenu:", "-", "menuUnreadStatus", "menuFavorStatus",
                             "menuOpenWebsiteStatus", "menuEditTagsStatus", "-", "quitItem" }));
    // The window's rules find them by name.
    for (const char *name :
         { "menuUnreadStatus", "menuFavorStatus", "menuOpenWebsiteStatus", "menuEditTagsStatus" })
        EXPECT_NE(named(name), nullptr) << name;
}

TEST_F(StatusBarMenuTest, openingFollowsTheSelectionThePreferenceAndTheSidebarFocus)
{
    QMenu *menu = m_dock->appDockMenu();
    emit menu->aboutToShow();
    EXPECT_FALSE(m_items->menuFavorStatus->isEnabled());
    EXPECT_FALSE(m_items->menuEditTagsStatus->isEnabled());

    // Starred after the selection was made: the menu shows it as it opens.
    m_selected = articleWith(false, true, false, false);
    // The commands are set for an unstarred article and the star is added only afterwards, so a
    // checked favor item proves the opening reads the article again rather than keeping the
    // earlier state.
    ArticleActionStates::apply(&m_window, ArticleActionStates::factsFor(m_selected, {}));
    m_selected->setFavored(true);
    UserDefaults::standardUserDefaults().setBool(QStringLiteral("openurlsintabs"), true);
    emit menu->aboutToShow();
    EXPECT_TRUE(m_items->menuFavorStatus->isChecked());
    EXPECT_TRUE(m_items->menuUnreadStatus->isEnabled());
    EXPECT_FALSE(m_items->menuUnreadStatus->isChecked());
    EXPECT_TRUE(m_items->menuOpenWebsiteStatus->isEnabled());
    EXPECT_EQ(m_items->menuOpenWebsiteStatus->text(), "Open Article's Website In New Tab");
    menu->popup(QPoint(20, 20));
    test::saveScreenshot(menu, QStringLiteral("StatusBarMenu"));
    menu->hide();

    // Three things change before the second opening: the article is no longer fresh, the sidebar
    // has focus and new tabs are off. The unread and website items go disabled, and the website
    // title names the default browser.
    m_selected->setFresh(false);
    m_sidebarFocus = true;
    UserDefaults::standardUserDefaults().setBool(QStringLiteral("openurlsintabs"), false);
    emit menu->aboutToShow();
    EXPECT_FALSE(m_items->menuUnreadStatus->isEnabled());
    EXPECT_FALSE(m_items->menuOpenWebsiteStatus->isEnabled());
    EXPECT_EQ(m_items->menuOpenWebsiteStatus->text(), "Open Article's Website In Default Browser");
}

TEST_F(StatusBarMenuTest, itemsActOnTheSelectedArticleOnly)
{
    // With nothing selected, each item is enabled and triggered without reaching its hook, so
    // m_calls stays empty; the website item is left out of this loop.
    for (QAction *item :
         { m_items->menuUnreadStatus, m_items->menuFavorStatus, m_items->menuEditTagsStatus }) {
        item->setEnabled(true);
        item->trigger();
    }
    EXPECT_TRUE(m_calls.isEmpty());
    m_selected = articleWith(false, true, false, false);
    m_items->menuUnreadStatus->trigger();
    m_items->menuFavorStatus->trigger();
    m_items->menuEditTagsStatus->trigger();
    m_items->menuOpenWebsiteStatus->setEnabled(true);
    m_items->menuOpenWebsiteStatus->trigger();
    // After a selection each hook gets the selected article in trigger order, the website hook
    // through its own read of m_selected.
    const QList<std::pair<QString, ArticlePtr>> expected { { "unread", m_selected },
                                                           { "favor", m_selected },
                                                           { "tags", m_selected },
                                                           { "website", m_selected } };
    EXPECT_EQ(m_calls, expected);
}

// A clicked row sets the window's other unread and comment commands by its
// article; outside the rows they stay as they were.
TEST(ArticleContextMenu, clickedRowSetsTheWindowsUnreadAndCommentCommands)
{
    UserDefaults::resetStandardUserDefaultsForTests();
    QMainWindow window;
    QStringList names { "menuUnread", "menuUnreadStatus", "unreadItem", "menuAddComment",
                        "commentItem" };
    // Every name but menuUnread gets a bare action on the window; menuUnread comes from
    // ArticleStateMenus once setMenuOwner ties it to the window, so states() can look all five
    // names up.
    for (const QString &name : names) {
        if (name == QLatin1String("menuUnread"))
            continue; // the Article menu's own
        (new QAction(&window))->setObjectName(name);
    }
    ArticleStateActions actions(std::make_shared<GoogleConnector>());
    ArticleStateMenus menus(actions, nullptr, {});
    menus.setMenuOwner(&window);
    const auto states = [&] {
        QList<bool> result;
        for (const QString &name : names)
            result.append(window.findChild<QAction *>(name)->isEnabled());
        return result;
    };
    const struct
    {
        const char *what;
        ArticlePtr clicked;
        QList<bool> expected; // in `names` order
    } cases[] = {
        { "fresh, not shared",
          articleWith(false, true, false, false),
          { true, true, true, false, false } },
        { "shared, not fresh",
          articleWith(true, false, false, true),
          { false, false, false, true, true } },
        { "outside the rows", nullptr, { false, false, false, true, true } },
        { "fresh and shared",
          articleWith(true, true, false, true),
          { true, true, true, true, true } },
    };
    // The cases run in order on the same window. The null case expects exactly what the shared
    // case before it left, { false, false, false, true, true }, because a click outside the rows
    // changes nothing.
    for (const auto &c : cases) {
        menus.updateTableMenu(c.clicked);
        EXPECT_EQ(states(), c.expected) << c.what;
    }
}

class ArticleSheetItemsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::resetStandardUserDefaultsForTests();
        // Each test starts from an empty shared database and fresh defaults with googleIDHash
        // filled in; TearDown resets the database again so inserted rows do not reach the next
        // test.
        SQLiteWrapper::resetSharedManagerForTests();
        UserDefaults::standardUserDefaults().setString(
            QStringLiteral("googleIDHash"), QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    }
    void TearDown() override { SQLiteWrapper::resetSharedManagerForTests(); }
};

TEST_F(ArticleSheetItemsTest, menuItemsOpenTheSheetsForTheirArticleWithItsLabels)
{
    auto &db = SQLiteWrapper::sharedManager();
    // The folder row gives the article's feed the label News and the tag row gives post p1 the
    // label Later; the tags sheet shows these two.
    ASSERT_TRUE(db.executeUpdate(
        QStringLiteral("INSERT INTO folderIDs (sourceID, folderID) VALUES (?, ?)"),
        { QStringLiteral("feed/http://a.example/"), QStringLiteral("user/-/label/News") }));
    ASSERT_TRUE(db.executeUpdate(QStringLiteral("INSERT INTO tagIDs (postID, tagID) VALUES (?, ?)"),
                                 { QStringLiteral("p1"), QStringLiteral("user/1/label/Later") }));

    QMainWindow window;
    ArticleStateActions actions(std::make_shared<GoogleConnector>());
    ArticlePtr selected = articleWith(false, false, false, true);
    selected->setPostID(QStringLiteral("p1"));
    selected->setSourceID(QStringLiteral("feed/http://a.example/"));
    ArticleStateMenus menus(actions, nullptr, { [&] { return selected; }, {}, {} });
    menus.setMenuOwner(&window);
    ArticlePtr commented;
    QPointer<QDialog> sheet;
    // The hooks are, in order: the selected article, the comment command's handler, the sheet
    // factory, which makes a dialog holding the edit field under the name the items look for, and
    // the known labels offered for completion.
    ArticleSheetItems items(
        menus,
        { [&] { return selected; }, [&](const ArticlePtr &a) { commented = a; },
          [&](const ArticlePtr &) -> QWidget * {
              sheet = new QDialog(&window);
              (new QLineEdit(sheet))->setObjectName(QStringLiteral("editTagsPanelText"));
              return sheet;
          },
          [] {
              return QStringList { "user/1/label/News", "user/1/label/Économie",
                                   "user/1/label/Later" };
          } });

    // After the share items, where the rules reach them by name.
    const QStringList order = actionNames(menus.articleMenu());
    EXPECT_EQ(order.indexOf("menuAddComment"), order.indexOf("menuShareWithNote") + 1);
    EXPECT_EQ(order.indexOf("menuEditTags"), order.indexOf("menuAddComment") + 1);
    EXPECT_EQ(window.findChild<QAction *>("menuEditTags"), items.menuEditTags);
    menus.articleMenu()->popup(QPoint(20, 20));
    test::saveScreenshot(menus.articleMenu(), QStringLiteral("ArticleMenuSheetItems"));
    menus.articleMenu()->hide();

    items.menuAddComment->setEnabled(true);
    items.menuAddComment->trigger();
    EXPECT_EQ(commented, selected);

    // Opening the sheet loads the article's labels, the feed's folder first and then the post's
    // tag, and writes each into the field followed by a comma: "News,Later,".
    items.mainMenuEditTagsAction();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(selected->labels()->toList(), (QStringList { "News", "Later" }));
    auto *field = sheet->findChild<QLineEdit *>();
    EXPECT_EQ(field->text(), "News,Later,");
    ASSERT_NE(field->completer(), nullptr);
    // The name after the last separator completes, case and accents aside.
    field->setText(QString());
    QTest::keyClicks(field, QStringLiteral("News;eco"));
    const auto *model = qobject_cast<QStringListModel *>(field->completer()->model());
    ASSERT_NE(model, nullptr);
    // Only the text after the last separator is matched against the known labels. "eco" matches
    // Économie and the "News;" before it is kept, so the one candidate is "News;Économie".
    EXPECT_EQ(model->stringList(), QStringList { QString::fromUtf8("News;Économie") });

    // The context menu's item works on the clicked row's article.
    const ArticlePtr other = articleWith(false, false, false, false);
    other->setPostID(QStringLiteral("p2"));
    other->setSourceID(QStringLiteral("feed/http://b.example/"));
    other->labels()->assign({ "Stale" });
    // The context menu's item works on other. Its feed has no folder row and p2 has no tag row, so
    // after the sheet its labels come out empty and Stale is gone.
    menus.updateTableMenu(other);
    items.editTagsMenu->trigger();
    EXPECT_TRUE(other->labels()->isEmpty());
}

} // namespace
} // namespace tavik
