#include "app/articles/ArticleActionStates.h"
#include "app/articles/ArticleListCommands.h"
#include "app/articles/ArticleMenuItems.h"
#include "app/articles/ArticleStateMenus.h"
#include "app/articles/ListMenus.h"
#include "app/sidebar/SidebarDragDrop.h"
#include "data/reader/GoogleConnector.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "reading/ArticleListModel.h"
#include "reading/ArticleStateActions.h"
#include "reading/DesignLookup.h"
#include "reading/ListPresentation.h"
#include "reading/ui/ArticlesTableView.h"
#include "reading/ui/LikersView.h"
#include "tests/common/Screenshot.h"
#include "tests/common/TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>

namespace tavik {
namespace {

ArticlePtr listed(const QString &hexId, bool unread, const QMap<QString, QString> &enclosures = {})
{
    ArticlePtr article = Article::createDetached();
    article->setPostID(QStringLiteral("tag:google.com,2005:reader/item/") + hexId);
    article->setTitle(QStringLiteral("Article ") + hexId);
    article->setLinkurl(QStringLiteral("https://a.example/") + hexId);
    article->setUnread(unread);
    article->setFresh(true);
    if (!enclosures.isEmpty()) {
        article->setEnclosures(std::make_shared<ArticleEnclosures>(enclosures));
        article->setHasEnclosures(true);
    }
    return article;
}

QAction *itemNamed(QObject *root, const QString &name)
{
    return root->findChild<QAction *>(name);
}

// The article menus as the window has them: the state items with the
// website, enclosure and next-article items added, under a window.
class ArticleMenusFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::resetStandardUserDefaultsForTests();
        // Nothing listens there: the service writes fail quietly.
        qputenv("TAVIK_ENDPOINT_READER", "http://127.0.0.1:1");
        m_actions = std::make_unique<ArticleStateActions>(std::make_shared<GoogleConnector>());
        m_window = std::make_unique<QMainWindow>();
        m_stateMenus = new ArticleStateMenus(
            *m_actions, nullptr, { [this] { return m_selected; }, {}, {} }, m_window.get());
        m_stateMenus->setMenuOwner(m_window.get());
        ArticleMenuItems::Hooks hooks;
        hooks.selectedArticle = [this] { return m_selected; };
        hooks.articlesTabSelected = [this] { return m_articlesTab; };
        hooks.sidebarHasFocus = [this] { return m_sidebarFocus; };
        hooks.loadEnclosure = [this](const ArticlePtr &article, int tag) {
            m_calls.append(QStringLiteral("load %1 %2").arg(article->title()).arg(tag));
        };
        hooks.openUrlInTab = [this](const QUrl &url, const ArticlePtr &) {
            m_calls.append(QStringLiteral("tab ") + url.toString());
        };
        hooks.openUrlInNewTab = [this](const QUrl &url, const ArticlePtr &) {
            m_calls.append(QStringLiteral("new tab ") + url.toString());
        };
        hooks.tabAlreadyWithURL = [this](const QUrl &) { return m_tabOpen; };
        hooks.openURLInDefaultBrowser = [this](const QUrl &url) {
            m_calls.append(QStringLiteral("browser ") + url.toString());
        };
        hooks.markItemAsClicked = [this](const ArticlePtr &) { m_calls.append("clicked"); };
        m_items = new ArticleMenuItems(*m_stateMenus, std::move(hooks), m_window.get());
    }

    void TearDown() override
    {
        m_window.reset();
        m_actions->waitUntilIdle();
    }

    std::unique_ptr<ArticleStateActions> m_actions;
    std::unique_ptr<QMainWindow> m_window;
    ArticleStateMenus *m_stateMenus = nullptr;
    ArticleMenuItems *m_items = nullptr;
    ArticlePtr m_selected;
    bool m_articlesTab = true;
    bool m_sidebarFocus = false;
    bool m_tabOpen = false;
    QStringList m_calls;
};

TEST_F(ArticleMenusFixture, theWindowsCommandRulesReachTheArticleMenu)
{
    ArticleActionRules::Facts facts;
    facts.hasSelection = true;
    facts.favored = true;
    facts.fresh = false;
    ArticleActionStates::apply(m_window.get(), facts);
    QAction *favor = itemNamed(m_window.get(), QStringLiteral("menuFavor"));
    ASSERT_EQ(favor, m_stateMenus->menuFavor);
    EXPECT_TRUE(favor->isEnabled());
    EXPECT_TRUE(favor->isChecked());
    EXPECT_FALSE(m_stateMenus->menuUnread->isEnabled()); // not fresh
    EXPECT_TRUE(itemNamed(m_window.get(), QStringLiteral("menuOpenWebsite"))->isEnabled());

    ArticleActionStates::apply(m_window.get(), {});
    EXPECT_FALSE(favor->isEnabled());
    EXPECT_FALSE(
        itemNamed(m_window.get(), QStringLiteral("menuOpenWebsiteAlternate"))->isEnabled());

    // The menus go with the window that owns them.
    QPointer<QMenu> articleMenu = m_stateMenus->articleMenu();
    m_window.reset();
    EXPECT_TRUE(articleMenu.isNull());
}

TEST_F(ArticleMenusFixture, websiteItemsSwapTheirTitlesWithTheTabPreference)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    for (const bool inTabs : { true, false }) {
        defaults.setBool(QStringLiteral("openurlsintabs"), inTabs);
        emit m_stateMenus->articleMenu()->aboutToShow();
        EXPECT_EQ(m_items->menuOpenWebsite->text(),
                  inTabs ? QStringLiteral("Open Article's Website In New Tab")
                         : QStringLiteral("Open Article's Website In Default Browser"));
        EXPECT_EQ(m_items->menuOpenWebsiteAlternate->text(),
                  inTabs ? QStringLiteral("Open Article's Website In Default Browser")
                         : QStringLiteral("Open Article's Website In New Tab"));
        emit m_stateMenus->articleMenu()->aboutToHide();
    }
}

TEST_F(ArticleMenusFixture, websiteItemsOpenWhereTheTagAndPreferenceSay)
{
    const struct
    {
        bool inTabs;
        int tag;
        bool tabOpen;
        QStringList calls;
    } cases[] = {
        { true, 0, false, { "clicked", "tab https://a.example/01" } },
        { true, 0, true, { "clicked" } }, // the open tab is shown instead
        { true, 1, false, { "clicked", "browser https://a.example/01" } },
        { false, 0, false, { "browser https://a.example/01" } },
        { false, 1, true, { "clicked", "new tab https://a.example/01" } },
    };
    m_selected = listed(QStringLiteral("01"), false);
    for (const auto &c : cases) {
        UserDefaults::standardUserDefaults().setBool(QStringLiteral("openurlsintabs"), c.inTabs);
        m_tabOpen = c.tabOpen;
        m_calls.clear();
        m_items->menuOpenWebsiteAction(c.tag);
        EXPECT_EQ(m_calls, c.calls) << c.inTabs << " " << c.tag;
    }
    m_selected = nullptr;
    m_calls.clear();
    m_items->menuOpenWebsiteAction(0);
    EXPECT_TRUE(m_calls.isEmpty());
}

TEST_F(ArticleMenusFixture, enclosureSubmenusCountPositionsInTheLoadingOrder)
{
    QMap<QString, QString> enclosures;
    for (int i = 0; i < 30; ++i)
        enclosures.insert(
            QStringLiteral("episode-%1-of-a-rather-long-series.mp3").arg(i, 2, 10, QChar('0')),
            QStringLiteral("https://a.example/%1.mp3").arg(i));
    const ArticlePtr clicked = listed(QStringLiteral("02"), false, enclosures);
    m_stateMenus->updateTableMenu(clicked);
    emit m_stateMenus->articlesTableMenu()->aboutToShow();
    QMenu *loadEncl = m_items->articlesTableEncl->menu();
    ASSERT_NE(loadEncl, nullptr);
    EXPECT_TRUE(m_items->articlesTableEncl->isEnabled());
    EXPECT_EQ(loadEncl->objectName(), QStringLiteral("LoadEncl"));
    ASSERT_EQ(loadEncl->actions().size(), 30);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(loadEncl->actions().at(i)->data().toInt(), i);
    EXPECT_EQ(loadEncl->actions().at(0)->text(),
              QStringLiteral("episode-00-o") + QChar(0x2026) + QStringLiteral("ng-series.mp3"));
    loadEncl->actions().at(3)->trigger();
    EXPECT_EQ(m_calls, QStringList { "load Article 02 3" });
    test::saveScreenshot(m_stateMenus->articlesTableMenu(), QStringLiteral("articles-table-menu"));
    emit m_stateMenus->articlesTableMenu()->aboutToHide();

    // Outside the rows, or without enclosures, the items are off.
    m_stateMenus->updateTableMenu(nullptr);
    emit m_stateMenus->articlesTableMenu()->aboutToShow();
    EXPECT_FALSE(m_items->articlesTableEncl->isEnabled());
    EXPECT_FALSE(m_items->openArticleWebsiteMenu->isEnabled());
    emit m_stateMenus->articlesTableMenu()->aboutToHide();

    // The Article menu's items load the selected article's enclosures, in
    // the Articles tab only; with the sidebar in focus no website opens.
    m_selected = clicked;
    m_sidebarFocus = true;
    emit m_stateMenus->articleMenu()->aboutToShow();
    ASSERT_NE(m_items->enclMenuItem->menu(), nullptr);
    EXPECT_FALSE(m_items->menuOpenWebsite->isEnabled());
    m_calls.clear();
    m_items->enclMenuItem->menu()->actions().at(29)->trigger();
    EXPECT_EQ(m_calls, QStringList { "load Article 02 29" });
    emit m_stateMenus->articleMenu()->aboutToHide();
    m_articlesTab = false;
    emit m_stateMenus->articleMenu()->aboutToShow();
    EXPECT_FALSE(m_items->enclMenuItem->isEnabled());
    EXPECT_FALSE(m_items->menuOpenWebsite->isEnabled());
    emit m_stateMenus->articleMenu()->aboutToHide();
}

TEST_F(ArticleMenusFixture, pictureOfTheArticleMenu)
{
    m_selected
        = listed(QStringLiteral("03"), false,
                 { { QStringLiteral("talk.mp3"), QStringLiteral("https://a.example/t.mp3") } });
    QMenu *menu = m_stateMenus->articleMenu();
    menu->popup(QPoint(20, 20));
    ASSERT_TRUE(test::spinUntil([menu] { return menu->isVisible(); }));
    EXPECT_TRUE(m_items->enclMenuItem->isEnabled());
    EXPECT_FALSE(test::saveScreenshot(menu, QStringLiteral("article-menu")).isEmpty());
    menu->close();
}

class ListCommandsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::resetStandardUserDefaultsForTests();
        qputenv("TAVIK_ENDPOINT_READER", "http://127.0.0.1:1");
        m_actions = std::make_unique<ArticleStateActions>(std::make_shared<GoogleConnector>());
        ArticleStateContext context;
        context.list = &m_list;
        m_actions->setContext(std::move(context));
        m_list.setSortDescriptor({ QStringLiteral("title"), true });
        m_list.setContent(
            { listed("0a", false), listed("0b", true), listed("0c", false), listed("0d", true) });
        ArticleListCommands::Parts parts;
        parts.list = &m_list;
        parts.actions = m_actions.get();
        parts.likersParent = &m_bar;
        parts.scrollRowToVisible = [this](qsizetype row) { m_scrolledTo = row; };
        parts.openUrlInTab = [this](const QUrl &url) { m_opened.append(url); };
        m_commands = std::make_unique<ArticleListCommands>(std::move(parts));
    }
    void TearDown() override
    {
        m_commands.reset();
        m_actions->waitUntilIdle();
    }

    static QList<Liker> likers(int count)
    {
        QList<Liker> likers;
        for (int i = 0; i < count; ++i)
            likers.append(
                { QStringLiteral("u%1/x").arg(i), QStringLiteral("Person %1").arg(i), {} });
        return likers;
    }

    ArticleListModel m_list;
    QWidget m_bar;
    std::unique_ptr<ArticleStateActions> m_actions;
    std::unique_ptr<ArticleListCommands> m_commands;
    qsizetype m_scrolledTo = -1;
    QList<QUrl> m_opened;
};

TEST_F(ListCommandsTest, likersShowUntilTheNextClickAndOpenTheirPage)
{
    LikersView *view = m_commands->likersView();
    m_bar.show();
    EXPECT_FALSE(view->isVisible());
    view->showLikersOnMain(likers(51));
    EXPECT_TRUE(view->likersTextField()->isVisible());
    EXPECT_EQ(view->likersTextField()->text(), QStringLiteral("Liked by 51 persons"));
    EXPECT_EQ(view->likersList()->count(), 50);
    EXPECT_EQ(view->likersArray().size(), 51);
    test::saveScreenshot(&m_bar, QStringLiteral("likers"));

    // The page of the chosen liker, on the reader service's own scheme.
    emit view->likersList()->activated(2);
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_EQ(m_opened.first().toString(QUrl::FullyEncoded),
              QStringLiteral("http://127.0.0.1:1/reader/shared/u2%2Fx"));

    view->showLikersOnMain({});
    EXPECT_TRUE(view->isVisible()); // no likers: nothing changes

    // A click in the list empties them, whether or not a row is selected.
    m_commands->doTableClick(0, QString());
    EXPECT_FALSE(view->isVisible());
    EXPECT_TRUE(view->likersArray().isEmpty());
    view->showLikersOnMain(likers(1));
    m_commands->hideLikers();
    EXPECT_FALSE(view->isVisible());

    // Another row, by the keys or a click: the likers of the row before go
    // at once.
    view->showLikersOnMain(likers(2));
    ASSERT_TRUE(view->isVisible());
    m_list.setSelectionIndexes({ 1 });
    EXPECT_FALSE(view->isVisible());
}

TEST_F(ListCommandsTest, aClickInTheStarColumnActsOnlyWithASelectedRow)
{
    // Every change of an article's flags is announced with its short id.
    QStringList announced;
    std::mutex guard;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    const auto token = center.addObserver(QStringLiteral("updatedArticleWithID"), {},
                                          [&](const Notification &notification) {
                                              std::lock_guard lock(guard);
                                              announced.append(notification.object.toString());
                                          });
    m_commands->doTableClick(0, QStringLiteral("articletabfav"));
    m_list.setSelectionIndexes({ 2 });
    m_commands->doTableClick(0, QStringLiteral("articletabtitle"));
    m_commands->doTableClick(1, QStringLiteral("articletabfav"));
    m_actions->waitUntilIdle();
    center.removeObserver(token);
    EXPECT_EQ(announced, QStringList { "0b" });
}

TEST_F(ListCommandsTest, nextUnreadArticleSelectsAndScrollsToIt)
{
    m_list.setSelectionIndexes({ 2 });
    m_commands->showNextUnreadArticle();
    EXPECT_EQ(m_list.selectionIndexes(), QList<qsizetype> { 3 });
    EXPECT_EQ(m_scrolledTo, 3);
    m_list.arrangedObjectAt(3)->setUnread(false);
    m_commands->showNextUnreadArticle();
    EXPECT_EQ(m_list.selectionIndexes(), QList<qsizetype> { 1 });
    // Without a preview page the next-article commands move at once.
    m_commands->jumpToNextUnreadArticle();
    EXPECT_EQ(m_list.selectionIndexes(), QList<qsizetype> { 1 });
}

TEST_F(ListCommandsTest, aDragCarriesTheFirstRowAndDropsMarkOnlyOnStateRows)
{
    std::unique_ptr<QMimeData> data(m_commands->dragDataForRows({ 1, 2, 3 }));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->urls(), QList<QUrl> { QUrl(QStringLiteral("https://a.example/0b")) });
    const QByteArray archived = data->data(SidebarDragDrop::ArticleMimeType);
    ASSERT_FALSE(archived.isEmpty());
    EXPECT_EQ(m_commands->dragDataForRows({}), nullptr);

    const ArticlePtr second = m_list.arrangedObjectAt(1);
    EXPECT_FALSE(m_commands->articleDropped(QStringLiteral("feed/http://a.example/"), archived));
    EXPECT_FALSE(m_commands->articleDropped(QStringLiteral("user/-/state/com.google/like"),
                                            QByteArray("not an archive")));
    EXPECT_FALSE(second->like());
    EXPECT_TRUE(
        m_commands->articleDropped(QStringLiteral("user/-/state/com.google/like"), archived));
    EXPECT_TRUE(second->like());
    EXPECT_TRUE(
        m_commands->articleDropped(QStringLiteral("user/-/state/com.google/starred"), archived));
    EXPECT_TRUE(second->favored());
    EXPECT_FALSE(m_list.arrangedObjectAt(2)->favored());
}

class ListColumnsAndDesignsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::resetStandardUserDefaultsForTests();
        ListMenus::Hooks hooks;
        hooks.applyColumns = [this] { ++m_applied; };
        hooks.templateFolders = [this] { return QStringList { m_builtIn.path(), m_user.path() }; };
        hooks.designChanged = [this] { ++m_designChanges; };
        m_menus = std::make_unique<ListMenus>(m_list, std::move(hooks));
    }
    static void makeDesign(const QTemporaryDir &folder, const QString &name, bool withTemplate)
    {
        const QString path = folder.filePath(name + QStringLiteral(".taviktmpl"));
        ASSERT_TRUE(QDir().mkpath(path));
        if (withTemplate) {
            QFile file(path + QStringLiteral("/template.html"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }

    ArticleListModel m_list;
    QTemporaryDir m_builtIn;
    QTemporaryDir m_user;
    std::unique_ptr<ListMenus> m_menus;
    int m_applied = 0;
    int m_designChanges = 0;
};

TEST_F(ListColumnsAndDesignsTest, columnsItemsStoreTheOppositeOfTheirCheck)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(QStringLiteral("artTabColAuthor"), true);
    defaults.setBool(QStringLiteral("artTabColDate"), false);
    QMenu *menu = m_menus->columnsMenu();
    emit menu->aboutToShow();
    QAction *author = menu->findChild<QAction *>(QStringLiteral("columnsAuthor"));
    QAction *date = menu->findChild<QAction *>(QStringLiteral("columnsDate"));
    ASSERT_TRUE(author && date);
    EXPECT_TRUE(author->isChecked());
    EXPECT_FALSE(date->isChecked());
    test::saveScreenshot(menu, QStringLiteral("columns-menu"));

    author->trigger();
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("artTabColAuthor")));
    date->trigger();
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("artTabColDate")));
    EXPECT_EQ(m_applied, 2);
    emit menu->aboutToShow();
    EXPECT_FALSE(author->isChecked());
    EXPECT_TRUE(date->isChecked());
}

TEST_F(ListColumnsAndDesignsTest, aUserDesignReplacesTheBuiltInOneOfItsName)
{
    QMenu *menu = m_menus->stylesMenu();
    emit menu->aboutToShow();
    EXPECT_TRUE(menu->actions().isEmpty()); // no design: the menu stays

    makeDesign(m_builtIn, QStringLiteral("Tavik Default"), true);
    makeDesign(m_builtIn, QStringLiteral("plain"), true);
    makeDesign(m_builtIn, QStringLiteral("Broken"), false);
    makeDesign(m_user, QStringLiteral("Tavik Default"), true);
    UserDefaults::standardUserDefaults().setString(QStringLiteral("templateName"),
                                                   QStringLiteral("plain.taviktmpl"));
    emit menu->aboutToShow();
    QStringList titles;
    QStringList checked;
    for (QAction *item : menu->actions()) {
        titles.append(item->text());
        if (item->isChecked())
            checked.append(item->text());
    }
    EXPECT_EQ(titles, (QStringList { "plain", "Tavik Default" }));
    EXPECT_EQ(checked, QStringList { "plain" });
    EXPECT_EQ(menu->actions().at(1)->data().toString(), QStringLiteral("Tavik Default.taviktmpl"));

    menu->actions().at(1)->trigger();
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("templateName")),
              QStringLiteral("Tavik Default.taviktmpl"));
    EXPECT_EQ(m_designChanges, 1);
    // Opened again, the menu is built once more, not doubled.
    emit menu->aboutToShow();
    EXPECT_EQ(menu->actions().size(), 2);
}

TEST(ListDesigns, theBundledDesignsAreFound)
{
    const QStringList names = ListPresentation::designMenuNames(
        ListPresentation::designs({ DesignLookup::bundledTemplatesFolder() }));
    EXPECT_TRUE(names.contains(QStringLiteral("Tavik Default"))) << names.join(',').toStdString();
}

} // namespace
} // namespace tavik
