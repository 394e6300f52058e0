#include "app/preferences/PreferencesWindowController.h"
#include "platform/UserDefaults.h"
#include "sync/ProgressStatus.h"
#include "tests/app/MainWindowFixture.h"

#include <QAction>
#include <QLabel>
#include <QSpinBox>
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

} // namespace
} // namespace tavik
