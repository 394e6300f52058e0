#include "app/desktop/GlobalHotKey.h"
#include "app/preferences/PreferencesWindowController.h"
#include "platform/UserDefaults.h"
#include "sync/ProgressStatus.h"
#include "tests/app/FakeGlobalShortcutsPortal.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/app/PrivateBus.h"
#include "tests/common/Screenshot.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>
#include <QWindow>

namespace tavik {
namespace {

// The feed queue's width is the preference's from the window's start, and
// follows the preference when the user changes it in the Preferences window.
TEST_F(MainWindowTest, theFeedQueueTakesConcurrentUpdatesAtStartAndFromPreferences)
{
    // The queue is made one wide; the stored five shows the start applied it.
    UserDefaults::standardUserDefaults().setInteger(QStringLiteral("concurrentupdates"), 5);
    openWithoutSignIn();
    OperationQueue &queue = m_controller->engine().queue();
    EXPECT_EQ(queue.maxConcurrentOperationCount(), 5);

    auto *preferences
        = m_controller->theWindow()->findChild<QAction *>(QStringLiteral("showPreferences:"));
    ASSERT_NE(preferences, nullptr);
    preferences->trigger();
    auto *window = m_controller->theWindow()->findChild<PreferencesWindowController *>();
    ASSERT_NE(window, nullptr);
    auto *field = qobject_cast<QSpinBox *>(window->controlFor(QStringLiteral("concurrentupdates")));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->value(), 5);
    for (const int width : { 2, 7 }) {
        field->setValue(width);
        EXPECT_EQ(queue.maxConcurrentOperationCount(), width);
    }
}

// The status line's tick leaves the line alone while the window is shown
// nowhere on screen, and brings it up to date once it is.
TEST_F(MainWindowTest, theStatusTickWaitsWhileTheWindowIsNotExposed)
{
    MainWindowController::Options refusing = options();
    refusing.authSheet = std::make_shared<RefusingSheet>();
    m_controller = std::make_unique<MainWindowController>(refusing);
    QMainWindow *window = m_controller->theWindow();
    auto *label = window->findChild<QLabel *>(QStringLiteral("updatinglabel"));
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(spinUntil([&] { return window->windowHandle()->isExposed(); }, 10000));

    // Visible and not minimised, but on no screen: the window system does
    // not expose it, as for a window on another virtual desktop.
    window->hide();
    window->setAttribute(Qt::WA_DontShowOnScreen, true);
    window->show();
    ASSERT_TRUE(spinUntil([&] { return !window->windowHandle()->isExposed(); }, 10000));
    ASSERT_TRUE(window->isVisible());
    ASSERT_FALSE(window->isMinimized());

    const QString text = QStringLiteral("Loading articles");
    m_controller->setCachingState(text);
    // A few ticks, each also fired at once, change nothing.
    for (int tick = 0; tick < 4; ++tick) {
        ThreadRegistry::instance().fireTimer(ProgressStatus::TimerName);
        EXPECT_FALSE(spinUntil([&] { return label->text() == text; }, 2 * ProgressStatus::TickMs));
    }
    EXPECT_TRUE(label->isHidden());

    window->hide();
    window->setAttribute(Qt::WA_DontShowOnScreen, false);
    window->show();
    ASSERT_TRUE(spinUntil([&] { return window->windowHandle()->isExposed(); }, 10000));
    EXPECT_TRUE(spinUntil([&] { return label->text() == text && !label->isHidden(); }, 10000));
    m_controller->setCachingState(QString());
}

// The preferences' controls that are not whole inside what the window
// shows of its page: past the viewport's right edge or the window's, or
// narrower than they can be drawn.
QStringList cutControls(PreferencesWindowController *window)
{
    auto *scroll = window->findChild<QScrollArea *>();
    if (!scroll || !scroll->widget())
        return { QStringLiteral("no page") };
    const QWidget *viewport = scroll->viewport();
    const QRect shown
        = QRect(viewport->mapTo(window, QPoint()), viewport->size()).intersected(window->rect());
    QStringList cut;
    for (QWidget *control : scroll->widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!control->isVisible())
            continue;
        const QRect area(control->mapTo(window, QPoint()), control->size());
        if (area.left() < shown.left() || area.right() > shown.right()
            || control->width() < control->minimumSizeHint().width())
            cut.append(QStringLiteral("%1 \"%2\" ends at %3 of %4")
                           .arg(QString::fromLatin1(control->metaObject()->className()),
                                control->property("text").toString())
                           .arg(area.right() + 1)
                           .arg(shown.right() + 1));
    }
    return cut;
}

// The window as the program opens it, with the feed reader's and the hot
// key's rows, whatever the desktop says of the hot key: every control shows
// whole, and stays whole when a row widens (a large list font, the desktop
// binding the key under a long name).
TEST_F(MainWindowTest, thePreferencesShowEveryControlWhole)
{
    test::PrivateBus bus;
    TAVIK_REQUIRE_PRIVATE_BUS(bus);
    const struct
    {
        const char *name;
        bool portal;
        QString shown;
    } desktops[] = {
        { "no-portal", false, QStringLiteral("The desktop offers no global shortcuts") },
        { "portal", true, QStringLiteral("Ctrl+Alt+T") },
    };
    for (const auto &desktop : desktops) {
        SCOPED_TRACE(desktop.name);
        std::unique_ptr<test::FakeGlobalShortcutsPortal> portal;
        if (desktop.portal) {
            portal = std::make_unique<test::FakeGlobalShortcutsPortal>(bus.connect());
            ASSERT_TRUE(portal->start());
            portal->bound.insert(GlobalHotKey::ShortcutId, desktop.shown);
            UserDefaults::standardUserDefaults().setString(GlobalHotKey::ShortcutId,
                                                           desktop.shown);
        }
        MainWindowController::Options opened = options();
        opened.authSheet = std::make_shared<RefusingSheet>();
        opened.startTimerThreads = false;
        opened.sessionBus = bus.connect();
        m_controller = std::make_unique<MainWindowController>(opened);
        m_controller->showPreferences();
        auto *window = m_controller->theWindow()->findChild<PreferencesWindowController *>();
        ASSERT_NE(window, nullptr);
        ASSERT_NE(window->feedReaders(), nullptr);
        ASSERT_NE(window->shortcutBox(), nullptr);
        ASSERT_TRUE(spinUntil([&] { return window->shortcutBox()->text() == desktop.shown; }))
            << window->shortcutBox()->text().toStdString();
        // Offscreen, the window's geometry comes back from the platform a
        // moment after it shows: a window sized too narrow then stays so.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        spinUntil([] { return false; }, 300);
        EXPECT_TRUE(spinUntil([&] { return cutControls(window).isEmpty(); }))
            << cutControls(window).join(QStringLiteral("; ")).toStdString();
        EXPECT_FALSE(test::saveScreenshot(
                         window, QStringLiteral("preferences-as-opened-%1").arg(desktop.name))
                         .isEmpty());
        window->findChild<QScrollArea *>()->ensureWidgetVisible(window->shortcutBox());
        EXPECT_FALSE(test::saveScreenshot(
                         window, QStringLiteral("preferences-hot-key-row-%1").arg(desktop.name))
                         .isEmpty());

        QFont large = QApplication::font();
        large.setPointSize(40);
        window->changeArticleFont(large);
        if (portal)
            portal->rebind(GlobalHotKey::ShortcutId,
                           QStringLiteral("Ctrl+Alt+Shift+Super+Hyper+Meta+Page Down"));
        EXPECT_TRUE(spinUntil([&] {
            return (!portal || window->shortcutBox()->text().contains(QLatin1String("Hyper")))
                && cutControls(window).isEmpty();
        })) << cutControls(window).join(QStringLiteral("; ")).toStdString();
        EXPECT_FALSE(test::saveScreenshot(
                         window, QStringLiteral("preferences-widened-%1").arg(desktop.name))
                         .isEmpty());

        window->close();
        m_controller.reset();
        UserDefaults::standardUserDefaults().removeObject(QStringLiteral("articlelistfont"));
        UserDefaults::standardUserDefaults().removeObject(QStringLiteral("articlelistfontsize"));
        MainThread::resetQuittingForTests();
        ThreadRegistry::instance().resumeForTests();
        UserDefaults::standardUserDefaults().removeObject(GlobalHotKey::ShortcutId);
    }
}

} // namespace
} // namespace tavik
