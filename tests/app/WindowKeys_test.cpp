/*
 * Tests that keys sent to a web view's focus proxy still reach the actions wired through
 * KeyboardGlue's ports, and that HelpCommands opens its shortcuts help in one window that it
 * reuses. Each test builds its own widgets and checks only what the callbacks record or what the
 * widgets report.
 */
#include "app/desktop/KeyboardGlue.h"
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

// The preview takes its keys in the focus proxy its page makes; the map
// still hears them there, Page Down and Page Up as Space.
TEST(KeyboardGlue, thePreviewsFocusProxyConsultsTheMap)
{
    // Each action callback appends its own word, so the list gives both which actions ran and in
    // what order.
    QStringList ran;
    KeyboardGlue::Ports ports;
    // The reported preview sits at 100 with 300 of 1000 visible, which leaves content both above
    // and below the view for Page Up and Page Down.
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
    // The view is watched before any page exists; its focus proxy is made only once the page is
    // loaded, which the wait below checks.
    glue.watchWebView(&view);
    view.resize(300, 200);
    view.show();
    bool loaded = false;
    QObject::connect(view.page(), &QWebEnginePage::loadFinished, [&loaded] { loaded = true; });
    view.setHtml(QStringLiteral("<p>text</p>"));
    // Keys go to the focus proxy rather than the view, so the test waits for both the finished
    // load and a non-null proxy before it sends anything.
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
        // The page keys carry empty text and J carries "j", as real key presses would.
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, QString::fromLatin1(k.text));
        QCoreApplication::sendEvent(view.focusProxy(), &press);
    }
    // The expected order follows the keys as sent: Page Down gives "down", Page Up gives "up", and
    // J gives "next".
    EXPECT_EQ(ran, (QStringList { "down", "up", "next" }));
}

} // namespace
} // namespace tavik

#include "app/window/HelpCommands.h"
#include "tests/common/Screenshot.h"

#include <QMenuBar>
#include <QTextBrowser>

namespace tavik {
namespace {

// The home page item is shown only when homePage() is non-empty, and showHomePage() hands the URL
// to the callback only in that case.
TEST(HelpCommands, theShortcutPageOpensInItsWindowOnce)
{
    QMenuBar bar;
    QList<QUrl> opened;
    HelpCommands help(&bar, [&opened](const QUrl &url) { opened << url; });
    EXPECT_EQ(help.homePageItem()->isVisible(), !HelpCommands::homePage().isEmpty());
    help.showHomePage();
    // With an empty home page nothing is opened; otherwise exactly one URL is.
    EXPECT_EQ(opened.size(), HelpCommands::homePage().isEmpty() ? 0 : 1);

    help.shortcutsHelp();
    QTextBrowser *window = help.helpWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->toPlainText().contains(QStringLiteral("next unread article")));
    // Return in the sidebar acts on feeds and folders alike.
    EXPECT_TRUE(window->toPlainText().contains(
        QStringLiteral("Opens the selected feed's web site, or opens or closes the selected "
                       "folder")));
    // A second request must return the same window pointer, so the help window is reused rather
    // than built again.
    help.shortcutsHelp();
    EXPECT_EQ(help.helpWindow(), window);
    // An empty result from saveScreenshot fails the test.
    EXPECT_FALSE(test::saveScreenshot(window, QStringLiteral("shortcuts-help")).isEmpty());
}

} // namespace
} // namespace tavik
