#include "app/KeyboardGlue.h"
#include "app/NextUnreadArticle.h"
#include "app/OpenWebsite.h"
#include "platform/UserDefaults.h"
#include "sync/Sidebar.h"
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace tavik {
namespace {

TEST(OpenWebsite, theTagAndTheTabsPreferenceChooseThePlace)
{
    using Place = OpenWebsite::Place;
    const struct
    {
        bool tabs;
        int tag;
        OpenWebsite::Plan plan;
    } cases[] = {
        { true, 0, { Place::TabUnlessOpen, true } }, { true, 1, { Place::Browser, true } },
        { true, 7, { Place::Browser, true } },       { false, 1, { Place::Tab, true } },
        { false, 0, { Place::Browser, false } },     { false, 2, { Place::Browser, false } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(OpenWebsite::planFor(c.tabs, c.tag), c.plan) << c.tabs << ' ' << c.tag;
}

QList<ArticlePtr> articles(const QString &unreadFlags)
{
    QList<ArticlePtr> list;
    for (QChar flag : unreadFlags) {
        ArticlePtr article = Article::createDetached();
        article->setUnread(flag == QLatin1Char('u'));
        list.append(article);
    }
    return list;
}

TEST(NextUnreadArticle, findsTheNextUnreadFromTheSelectionThenFromTheTop)
{
    const struct
    {
        const char *flags;
        qsizetype selected;
        qsizetype row;
    } cases[] = {
        { "rrur", -1, 2 },
        // The selected article still unread stays selected.
        { "ruru", 1, 1 },
        { "ruru", 2, 3 },
        // Past the last unread one it starts over at the top.
        { "urrr", 2, 0 },
        { "rrrr", 1, -1 },
        { "", -1, -1 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(NextUnreadArticle::articleRow(articles(QString::fromLatin1(c.flags)), c.selected),
                  c.row)
            << c.flags << ' ' << c.selected;
}

TEST(NextUnreadArticle, withoutUnreadArticlesTheNextBadgedSidebarRowWithin21)
{
    UserDefaults::resetStandardUserDefaultsForTests();
    Sidebar sidebar;
    sidebar.addSection(QStringLiteral("2"), QStringLiteral("FEEDS"));
    for (int i = 0; i < 30; ++i)
        sidebar.addChild(QStringLiteral("2"), QStringLiteral("feed/http://f%1/").arg(i),
                         QStringLiteral("Feed %1").arg(i), {});
    sidebar.expandItem(QStringLiteral("2"));
    EXPECT_EQ(NextUnreadArticle::sidebarRow(sidebar), -1);
    sidebar.selectItem(QStringLiteral("feed/http://f0/"));
    const qsizetype selected = sidebar.selectedRow();
    ASSERT_GE(selected, 0);

    // 22 rows below the selection is one too far.
    sidebar.setBadge(QStringLiteral("feed/http://f22/"), 4);
    EXPECT_EQ(NextUnreadArticle::sidebarRow(sidebar), -1);
    sidebar.setBadge(QStringLiteral("feed/http://f21/"), 4);
    EXPECT_EQ(NextUnreadArticle::sidebarRow(sidebar), selected + 21);
    sidebar.setBadge(QStringLiteral("feed/http://f3/"), 1);
    EXPECT_EQ(NextUnreadArticle::sidebarRow(sidebar), selected + 3);
}

// The preview takes its keys in the focus proxy its page makes; the map
// still hears them there, Page Down and Page Up as Space.
TEST(KeyboardGlue, thePreviewsFocusProxyConsultsTheMap)
{
    QStringList ran;
    KeyboardGlue::Ports ports;
    ports.previewState = [] {
        KeyMap::Context state;
        state.visibleTop = 100;
        state.visibleHeight = 300;
        state.documentHeight = 1000;
        return state;
    };
    ports.actions.insert(KeyMap::Action::ScrollPageDown, [&ran] { ran << QStringLiteral("down"); });
    ports.actions.insert(KeyMap::Action::ScrollPageUp, [&ran] { ran << QStringLiteral("up"); });
    ports.actions.insert(KeyMap::Action::MoveDown, [&ran] { ran << QStringLiteral("next"); });
    KeyboardGlue glue(ports);
    QWebEngineView view;
    glue.watchWebView(&view);
    view.resize(300, 200);
    view.show();
    bool loaded = false;
    QObject::connect(view.page(), &QWebEnginePage::loadFinished, [&loaded] { loaded = true; });
    view.setHtml(QStringLiteral("<p>text</p>"));
    ASSERT_TRUE(test::spinUntil([&] { return loaded && view.focusProxy(); }, 30000));

    const struct
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char *text;
    } keys[] = {
        { Qt::Key_PageDown, Qt::NoModifier, "" },
        { Qt::Key_PageUp, Qt::NoModifier, "" },
        { Qt::Key_J, Qt::NoModifier, "j" },
    };
    for (const auto &k : keys) {
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, QString::fromLatin1(k.text));
        QCoreApplication::sendEvent(view.focusProxy(), &press);
    }
    EXPECT_EQ(ran, (QStringList { "down", "up", "next" }));
}

} // namespace
} // namespace tavik

#include "app/HelpCommands.h"
#include "tests/common/Screenshot.h"

#include <QMenuBar>
#include <QTextBrowser>

namespace tavik {
namespace {

TEST(HelpCommands, theShortcutPageOpensInItsWindowOnce)
{
    QMenuBar bar;
    QList<QUrl> opened;
    HelpCommands help(&bar, [&opened](const QUrl &url) { opened << url; });
    EXPECT_EQ(help.homePageItem()->isVisible(), !HelpCommands::homePage().isEmpty());
    help.showHomePage();
    EXPECT_EQ(opened.size(), HelpCommands::homePage().isEmpty() ? 0 : 1);

    help.shortcutsHelp();
    QTextBrowser *window = help.helpWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->toPlainText().contains(QStringLiteral("next unread article")));
    help.shortcutsHelp();
    EXPECT_EQ(help.helpWindow(), window);
    EXPECT_FALSE(test::saveScreenshot(window, QStringLiteral("shortcuts-help")).isEmpty());
}

} // namespace
} // namespace tavik
