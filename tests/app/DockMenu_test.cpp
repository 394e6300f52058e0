/*
 * Tests how DockMenu looks up a command by its action name among the menu bar's top-level menus,
 * and how the dock menu it builds copies the window's Reload command, adds Mark all articles as
 * read, and ends with the extra actions it was given. The menu is rebuilt from the menu bar each
 * time it is about to show. A fixture then drives MarkAllReadCommand from the launcher against a
 * reader endpoint nothing listens on. That way the alert's flow and the "dontwarnforallread"
 * default can be checked without the service changing anything.
 */
#include "app/desktop/DockMenu.h"
#include "app/articles/MarkAllReadCommand.h"
#include "data/reader/GoogleConnector.h"
#include "platform/UserDefaults.h"
#include "reading/BadgeCorrection.h"
#include "reading/MarkAllAsRead.h"
#include "tests/common/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <gtest/gtest.h>

namespace tavik {
namespace {

// Separators become "-" so a menu's whole layout, separators included, compares as one list.
QStringList titles(const QMenu *menu)
{
    QStringList result;
    for (const QAction *action : menu->actions())
        result << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return result;
}

// The object name carries the action name, which is what the lookup matches; the text is only the
// title shown.
QAction *named(QMenu *menu, const QString &text, const QString &action)
{
    QAction *item = menu->addAction(text);
    item->setObjectName(action);
    return item;
}

TEST(DockMenu, commandsAreFoundByTheirActionInTheMenusInOrder)
{
    QMenuBar bar;
    // The bar's own action has the action name as both text and object name, yet the lookup must
    // not return it.
    bar.addAction(QStringLiteral("reloadButtonPressed:"))->setObjectName("reloadButtonPressed:");
    QMenu *file = bar.addMenu(QStringLiteral("File"));
    QMenu *view = bar.addMenu(QStringLiteral("View"));
    QAction *first = named(file, QStringLiteral("Reload"), QStringLiteral("reloadButtonPressed:"));
    // A second item with the same action in a later menu: the first in menu order wins.
    named(view, QStringLiteral("Reload again"), QStringLiteral("reloadButtonPressed:"));
    QMenu *nested = file->addMenu(QStringLiteral("More"));
    // Reachable only through a submenu, so the lookup must not find it.
    QAction *deep = named(nested, QStringLiteral("Deep"), QStringLiteral("deep:"));

    const struct
    {
        const QMenuBar *bar;
        QString action;
        QAction *found;
    } cases[] = {
        // A top-level item without a menu is not a menu's item.
        { &bar, QStringLiteral("reloadButtonPressed:"), first },
        // Only the top-level menus' own items count.
        { &bar, QStringLiteral("deep:"), nullptr },
        { &bar, QStringLiteral("none:"), nullptr },
        { nullptr, QStringLiteral("reloadButtonPressed:"), nullptr },
    };
    // The action name is streamed so a failing case says which one it was.
    for (const auto &c : cases)
        EXPECT_EQ(DockMenu::findMainMenuItemWithAction(c.bar, c.action), c.found)
            << c.action.toStdString();
    // Shows the nested item was really added, so the null result for "deep:" comes from the
    // lookup.
    EXPECT_NE(deep, nullptr);
}

TEST(DockMenu, holdsTheReloadCommandWithoutItsKeyThenMarkAllRead)
{
    QMenuBar bar;
    QMenu *file = bar.addMenu(QStringLiteral("File"));
    QAction *reload = named(file, QStringLiteral("Reload"), QStringLiteral("reloadButtonPressed:"));
    // The window's command has a key; the dock copy is checked below to have none.
    reload->setShortcut(QKeySequence::Refresh);
    int reloads = 0;
    QObject::connect(reload, &QAction::triggered, [&reloads] { ++reloads; });
    QAction quit(QStringLiteral("Quit Tavik"));
    int marks = 0;
    // The options: the menu bar to copy from, what Mark all articles as read calls, and the
    // actions placed after the separator.
    DockMenu dock({ &bar, [&marks] { ++marks; }, { &quit } });

    QMenu *menu = dock.appDockMenu();
    ASSERT_EQ(titles(menu),
              (QStringList { "Reload", "Mark all articles as read", "-", "Quit Tavik" }));
    // The copy keeps the object name and forwards trigger to the window's action, as the reloads
    // count shows.
    QAction *copy = menu->actions().at(0);
    EXPECT_TRUE(copy->shortcut().isEmpty());
    EXPECT_EQ(copy->objectName(), QStringLiteral("reloadButtonPressed:"));
    copy->trigger();
    EXPECT_EQ(reloads, 1);
    menu->actions().at(1)->trigger();
    EXPECT_EQ(marks, 1);

    // A command the window has disabled stays without effect from here.
    reload->setEnabled(false);
    // Enabled state follows the original, and triggering the disabled copy has no effect.
    EXPECT_FALSE(copy->isEnabled());
    copy->trigger();
    EXPECT_EQ(reloads, 1);

    // Without the command in the menu bar the menu is built without it, anew
    // each time it opens.
    delete reload;
    // Emitting aboutToShow is what opening the menu does; the menu is rebuilt from the bar as it
    // is now, without the deleted command.
    emit menu->aboutToShow();
    EXPECT_EQ(titles(menu), (QStringList { "Mark all articles as read", "-", "Quit Tavik" }));
}

class MarkAllFromLauncher : public testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::resetStandardUserDefaultsForTests();
        // Nothing listens there: the service call fails and nothing changes.
        qputenv("TAVIK_ENDPOINT_READER", "http://127.0.0.1:1");
        // The command's alerts are shown on m_window, which the test then expects to be visible.
        m_command = std::make_unique<MarkAllReadCommand>(
            std::make_shared<MarkAllAsRead>(std::make_shared<GoogleConnector>(), nullptr),
            &m_window);
    }

    // Null when no alert is open, which is what the tests wait for after a button click.
    QMessageBox *alert() const { return qobject_cast<QMessageBox *>(m_command->openAlert()); }

    // Declared before m_command, so the command is destroyed before the window.
    QMainWindow m_window;
    std::unique_ptr<MarkAllReadCommand> m_command;
};

TEST_F(MarkAllFromLauncher, asksOnTheWindowOnceAndRemembersDontWarn)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // The window was closed to the tray: the question brings it back.
    m_command->markAllAsReadDockMenu();
    // The alert exists right after the call, without an event loop pass.
    ASSERT_NE(alert(), nullptr);
    EXPECT_TRUE(m_window.isVisible());
    // Window-modal: the alert belongs to m_window, not to the whole application.
    EXPECT_EQ(alert()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert()->text(), QStringLiteral("Mark all items as read?"));
    // A second request while it is open asks no second time.
    QMessageBox *first = alert();
    m_command->markAllAsReadDockMenu();
    EXPECT_EQ(alert(), first);

    // "No" leaves the box's state out.
    alert()->checkBox()->setChecked(true);
    // The buttons are found by their object names, noButton and yesButton.
    alert()->findChild<QAbstractButton *>(QStringLiteral("noButton"))->click();
    // The alert closes asynchronously, so the event loop runs until it is gone.
    EXPECT_TRUE(test::spinUntil([this] { return alert() == nullptr; }));
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("dontwarnforallread")));

    m_command->markAllAsReadDockMenu();
    ASSERT_NE(alert(), nullptr);
    alert()->checkBox()->setChecked(true);
    alert()->findChild<QAbstractButton *>(QStringLiteral("yesButton"))->click();
    EXPECT_TRUE(test::spinUntil([this] { return alert() == nullptr; }));
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("dontwarnforallread")));

    // From now on nothing is asked, and marking keeps the user's choice.
    m_command->markAllAsReadDockMenu();
    // Marking from the menu with the first all-items key must not ask either.
    m_command->markAllArticlesReadMenu(allItemsKeys()[0]);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("dontwarnforallread")));
}

} // namespace
} // namespace tavik
