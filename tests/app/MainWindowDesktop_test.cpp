#include "app/desktop/DesktopShell.h"
#include "app/desktop/StatusItem.h"
#include "app/preferences/PreferencesWindowController.h"
#include "tests/app/MainWindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>

namespace tavik {
namespace {

// A tray whose middle clicks the test makes.
class TestTray : public StatusItem
{
public:
    void setImage(const QString &) override { }
    void setTitle(const QString &) override { }
    void setMenu(QMenu *) override { }
    void popUpMenu() override { }
};

// The preferences offer no box for the tray icon: where the program shows
// itself puts the tray icon up and takes it down, at once.
TEST_F(MainWindowTest, whereTavikShowsItselfAloneDecidesTheTrayIcon)
{
    MainWindowController::Options refusing = options();
    refusing.authSheet = std::make_shared<RefusingSheet>();
    refusing.startTimerThreads = false;
    refusing.makeStatusItem = [] { return std::make_unique<TestTray>(); };
    m_controller = std::make_unique<MainWindowController>(refusing);
    UnreadDisplay &display = m_controller->desktopShell().unreadDisplay();
    ASSERT_NE(display.statusItem(), nullptr);

    m_controller->showPreferences();
    auto *preferences = m_controller->theWindow()->findChild<PreferencesWindowController *>();
    ASSERT_NE(preferences, nullptr);
    EXPECT_EQ(preferences->controlFor(QStringLiteral("showstatusicon")), nullptr);
    for (const QCheckBox *box : preferences->findChildren<QCheckBox *>())
        EXPECT_NE(box->text(), QStringLiteral("Show the tray icon"));

    auto *shownIn
        = qobject_cast<QComboBox *>(preferences->controlFor(QStringLiteral("showInDockMenu")));
    ASSERT_NE(shownIn, nullptr);
    const struct
    {
        int index;
        bool tray;
    } choices[] = { { 1, false }, { 2, true }, { 1, false }, { 0, true } };
    for (const auto &choice : choices) {
        shownIn->setCurrentIndex(choice.index);
        EXPECT_EQ(display.statusItem() != nullptr, choice.tray) << choice.index;
        // The restart alert each change brings.
        for (QMessageBox *alert : preferences->findChildren<QMessageBox *>())
            alert->close();
    }
    MainThread::resetQuittingForTests();
}

} // namespace
} // namespace tavik
