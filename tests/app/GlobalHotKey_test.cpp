/*
 * Tests the global hot key that the desktop's global-shortcuts portal binds, over a private D-Bus,
 * against a fake portal. The fake records each call in `calls`, keeps `openSessions`, and lets a
 * test choose the reply (`userChoice`), cancel or refuse the dialog, change a binding (`rebind`)
 * or press one (`activate`). GlobalHotKey takes a bus connection and a press callback, talks to
 * the portal, and keeps the binding the portal reports under `ShortcutId` in the standard user
 * defaults. The preferences tests read that binding through the recorder and its label. The same
 * file checks how recorded keys are named as portal triggers, and which windowing systems the
 * pop-up asks to join every desktop.
 */
#include "app/balloons/AllDesktops.h"
#include "app/core/RegisteredDefaults.h"
#include "app/core/ShortcutTrigger.h"
#include "app/desktop/DesktopShell.h"
#include "app/desktop/GlobalHotKey.h"
#include "app/preferences/PreferencesWindowController.h"
#include "platform/UserDefaults.h"
#include "tests/app/FakeGlobalShortcutsPortal.h"
#include "tests/app/PrivateBus.h"
#include "tests/common/Screenshot.h"
#include "tests/common/TestSupport.h"

#include <QGuiApplication>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

namespace tavik {
namespace {

using test::spinUntil;

TEST(ShortcutTrigger, recordedKeysAreNamedAsThePortalNamesTriggers)
{
    // Modifiers come out as CTRL, ALT, SHIFT, LOGO whatever order they were given in, as the third
    // case shows; letters come out lower case and other keys by name (space, Page_Down). An empty
    // trigger means no preferred trigger: a non-Latin-1 key, or a bare modifier key.
    const struct
    {
        QKeyCombination keys;
        const char *trigger;
    } cases[] = {
        { Qt::CTRL | Qt::ALT | Qt::Key_T, "CTRL+ALT+t" },
        { Qt::SHIFT | Qt::META | Qt::Key_F5, "SHIFT+LOGO+F5" },
        { Qt::META | Qt::ALT | Qt::CTRL | Qt::SHIFT | Qt::Key_0, "CTRL+ALT+SHIFT+LOGO+0" },
        { Qt::CTRL | Qt::Key_Space, "CTRL+space" },
        { Qt::ALT | Qt::Key_PageDown, "ALT+Page_Down" },
        { QKeyCombination(Qt::Key_F12), "F12" },
        // Not nameable: the portal asks the user instead.
        { Qt::CTRL | Qt::Key_Eacute, "" },
        { QKeyCombination(Qt::CTRL, Qt::Key_Control), "" },
    };
    // The trigger text is streamed after a failure so that the case names itself; the two
    // unnameable cases print nothing.
    for (const auto &c : cases)
        EXPECT_EQ(ShortcutTrigger::preferredTrigger(c.keys), QString::fromLatin1(c.trigger))
            << c.trigger;
}

// Each test runs on its own private bus, with user defaults reset and then filled with the
// registered defaults, so `stored()` starts from the same values in every test.
class HotKeyOnBus : public testing::Test
{
protected:
    void SetUp() override
    {
        TAVIK_REQUIRE_PRIVATE_BUS(m_bus);
        UserDefaults::resetStandardUserDefaultsForTests();
        RegisteredDefaults::registerIn(UserDefaults::standardUserDefaults());
    }

    // The fake portal takes its own connection to the bus; a test asserts on the result of
    // `start`, and starts the portal before it builds the GlobalHotKey that should find it.
    bool startPortal()
    {
        m_portal = std::make_unique<test::FakeGlobalShortcutsPortal>(m_bus.connect());
        return m_portal->start();
    }

    // `ShortcutId` serves both as the defaults key and as the shortcut id that the portal is asked
    // about.
    static QString stored()
    {
        return UserDefaults::standardUserDefaults().stringForKey(GlobalHotKey::ShortcutId);
    }

    test::PrivateBus m_bus;
    std::unique_ptr<test::FakeGlobalShortcutsPortal> m_portal;
};

TEST_F(HotKeyOnBus, withoutThePortalThereIsNoHotKey)
{
    UserDefaults::standardUserDefaults().setString(GlobalHotKey::ShortcutId,
                                                   QStringLiteral("Ctrl+Alt+T"));
    int pressed = 0;
    GlobalHotKey hotKey(m_bus.connect(), [&] { ++pressed; });
    // With no portal on the bus the hot key ends up absent, not available; only then is the
    // request made, and it binds nothing.
    ASSERT_TRUE(spinUntil([&] { return hotKey.isAbsent(); }));
    EXPECT_FALSE(hotKey.isAvailable());
    hotKey.requestBinding(Qt::CTRL | Qt::Key_K);
    EXPECT_TRUE(hotKey.binding().isEmpty());
    // What an earlier desktop bound is left for the next session.
    EXPECT_EQ(stored(), QStringLiteral("Ctrl+Alt+T"));
}

// The portal decides: the recorded keys are only proposed, the stored
// value is whatever the portal reports, a cancelled dialog changes nothing,
// and a change made in the desktop's settings arrives by itself.
TEST_F(HotKeyOnBus, theStoredBindingIsWhatThePortalReports)
{
    ASSERT_TRUE(startPortal());
    int pressed = 0;
    GlobalHotKey hotKey(m_bus.connect(), [&] { ++pressed; });
    // The test waits for the ListShortcuts call, not for availability, so that the exact list of
    // calls is checked once both have arrived.
    ASSERT_TRUE(spinUntil([&] { return m_portal->calls.contains("ListShortcuts"); }));
    // Never bound: nothing is asked at start.
    EXPECT_EQ(m_portal->calls, (QStringList { "CreateSession", "ListShortcuts" }));
    EXPECT_TRUE(hotKey.isAvailable());
    EXPECT_TRUE(hotKey.binding().isEmpty());

    // The fake answers with `userChoice` instead of the proposed trigger, so the proposal and the
    // stored result can be told apart.
    m_portal->userChoice = QStringLiteral("Super+F9");
    hotKey.requestBinding(Qt::CTRL | Qt::ALT | Qt::Key_T);
    ASSERT_TRUE(spinUntil([&] { return hotKey.binding() == QStringLiteral("Super+F9"); }));
    EXPECT_TRUE(m_portal->calls.contains(QStringLiteral("BindShortcuts:CTRL+ALT+t")));
    EXPECT_EQ(stored(), QStringLiteral("Super+F9"));

    m_portal->cancel = true;
    const qsizetype before = m_portal->calls.size();
    hotKey.requestBinding(Qt::CTRL | Qt::Key_K);
    // A cancelled request still adds two calls. The 200 ms spin that follows never succeeds; it
    // only gives a late reply time to arrive, so that a wrong change would show.
    ASSERT_TRUE(spinUntil([&] { return m_portal->calls.size() == before + 2; }));
    spinUntil([] { return false; }, 200);
    EXPECT_EQ(hotKey.binding(), QStringLiteral("Super+F9"));
    EXPECT_EQ(stored(), QStringLiteral("Super+F9"));

    // `rebind` stands for a change made in the desktop's own settings, with no request from the
    // hot key.
    m_portal->rebind(GlobalHotKey::ShortcutId, QStringLiteral("Ctrl+Shift+R"));
    ASSERT_TRUE(spinUntil([&] { return hotKey.binding() == QStringLiteral("Ctrl+Shift+R"); }));
    EXPECT_EQ(stored(), QStringLiteral("Ctrl+Shift+R"));

    // A press of another shortcut must not count. The 200 ms wait afterwards would catch a second
    // count of the single real press.
    m_portal->activate(QStringLiteral("anotherShortcut"));
    m_portal->activate(GlobalHotKey::ShortcutId);
    ASSERT_TRUE(spinUntil([&] { return pressed > 0; }));
    spinUntil([] { return false; }, 200);
    EXPECT_EQ(pressed, 1);
}

// A new hot key is asked for in a session beside the live one: a dialog
// cancelled or refused leaves the old binding working and its own session
// closed; a confirmed one replaces the old binding and its session.
TEST_F(HotKeyOnBus, theOldBindingWorksUntilTheDesktopConfirmsTheNewOne)
{
    ASSERT_TRUE(startPortal());
    int pressed = 0;
    GlobalHotKey hotKey(m_bus.connect(), [&] { ++pressed; });
    ASSERT_TRUE(spinUntil([&] { return hotKey.isAvailable(); }));
    hotKey.requestBinding(Qt::CTRL | Qt::ALT | Qt::Key_T);
    // With no `userChoice` set, the fake reports the proposed trigger itself, here "CTRL+ALT+t".
    ASSERT_TRUE(spinUntil([&] { return hotKey.binding() == QStringLiteral("CTRL+ALT+t"); }));
    ASSERT_TRUE(spinUntil([&] { return m_portal->openSessions.size() == 1; }));
    const QString first = m_portal->openSessions.first();
    // True once one more press has been counted after the shortcut is activated; false if the spin
    // times out.
    const auto pressWorks = [&] {
        const int before = pressed;
        m_portal->activate(GlobalHotKey::ShortcutId);
        return spinUntil([&] { return pressed == before + 1; });
    };
    ASSERT_TRUE(pressWorks());

    const struct
    {
        const char *outcome;
        bool cancel;
        bool refuse;
    } unconfirmed[] = { { "cancelled", true, false }, { "refused", false, true } };
    // Cancelling and refusing are tried in turn. Each adds two calls, leaves only the first
    // session open, keeps the old binding and stored value, and leaves the key working.
    for (const auto &c : unconfirmed) {
        m_portal->cancel = c.cancel;
        m_portal->refuse = c.refuse;
        const qsizetype before = m_portal->calls.size();
        hotKey.requestBinding(Qt::CTRL | Qt::Key_K);
        ASSERT_TRUE(spinUntil([&] { return m_portal->calls.size() == before + 2; })) << c.outcome;
        EXPECT_TRUE(spinUntil([&] { return m_portal->openSessions == QStringList { first }; }))
            << c.outcome;
        EXPECT_EQ(hotKey.binding(), QStringLiteral("CTRL+ALT+t")) << c.outcome;
        EXPECT_EQ(stored(), QStringLiteral("CTRL+ALT+t")) << c.outcome;
        EXPECT_TRUE(pressWorks()) << c.outcome;
    }

    // Both flags are cleared so that the dialog confirms. The first session then closes, and the
    // single session left open is the one holding the shortcut.
    m_portal->cancel = false;
    m_portal->refuse = false;
    hotKey.requestBinding(Qt::CTRL | Qt::Key_K);
    ASSERT_TRUE(spinUntil([&] { return hotKey.binding() == QStringLiteral("CTRL+k"); }));
    EXPECT_EQ(stored(), QStringLiteral("CTRL+k"));
    ASSERT_TRUE(spinUntil([&] { return !m_portal->openSessions.contains(first); }));
    ASSERT_EQ(m_portal->openSessions.size(), 1);
    EXPECT_EQ(m_portal->sessionsHolding(GlobalHotKey::ShortcutId), m_portal->openSessions);
    EXPECT_TRUE(pressWorks());
}

// A binding kept from an earlier run is asked for again at start, and the
// hot key shows the hidden window and hides the active one.
TEST_F(HotKeyOnBus, aKeptBindingReturnsAndTheKeyShowsOrHidesTheWindow)
{
    ASSERT_TRUE(startPortal());
    // A binding that the portal already holds, together with the same value in the defaults,
    // stands for an earlier run.
    m_portal->bound.insert(GlobalHotKey::ShortcutId, QStringLiteral("Ctrl+Alt+T"));
    UserDefaults::standardUserDefaults().setString(GlobalHotKey::ShortcutId,
                                                   QStringLiteral("Ctrl+Alt+T"));
    QMainWindow window;
    DesktopShell::Ports ports;
    ports.display.window = &window;
    ports.display.bus = m_bus.connect();
    DesktopShell shell(std::move(ports));
    GlobalHotKey &hotKey = shell.hotKey();
    ASSERT_TRUE(spinUntil([&] { return hotKey.binding() == QStringLiteral("Ctrl+Alt+T"); }));
    // At start there is no ListShortcuts call, and BindShortcuts carries nothing after the colon:
    // the kept binding is asked for again without a proposed trigger.
    EXPECT_EQ(m_portal->calls, (QStringList { "CreateSession", "BindShortcuts:" }));

    EXPECT_FALSE(window.isVisible());
    // The first press shows and activates the hidden window; the second hides it.
    m_portal->activate(GlobalHotKey::ShortcutId);
    ASSERT_TRUE(spinUntil([&] { return window.isVisible() && window.isActiveWindow(); }));
    m_portal->activate(GlobalHotKey::ShortcutId);
    EXPECT_TRUE(spinUntil([&] { return !window.isVisible(); }));
}

// The preferences' recorder proposes what it recorded; its label shows
// what the desktop bound.
TEST_F(HotKeyOnBus, thePreferenceRecordsAndShowsThePortalsBinding)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    PreferencesWindowController preferences(defaults);
    // A connection made from an empty name reaches no portal, and an empty callback stands for no
    // action. The recorder is then disabled and the label explains why.
    GlobalHotKey absent(QDBusConnection(QString()), {});
    preferences.setHotKey(&absent);
    EXPECT_FALSE(preferences.shortcutRecorder()->isEnabled());
    EXPECT_EQ(preferences.shortcutBox()->text(),
              QStringLiteral("The desktop offers no global shortcuts"));

    ASSERT_TRUE(startPortal());
    m_portal->userChoice = QStringLiteral("Super+F9");
    GlobalHotKey hotKey(m_bus.connect(), {});
    PreferencesWindowController shown(defaults);
    shown.setHotKey(&hotKey);
    // The recorder is enabled only once the hot key is available; the label reads "None" while
    // nothing is bound.
    shown.beginSheet();
    ASSERT_TRUE(spinUntil([&] { return shown.shortcutRecorder()->isEnabled(); }));
    EXPECT_EQ(shown.shortcutBox()->text(), QStringLiteral("None"));

    shown.shortcutRecorder()->setFocus();
    // A Ctrl+Alt+T typed into the recorder is proposed as "CTRL+ALT+t". The label then shows the
    // portal's choice, and the recorder is emptied.
    QTest::keyClick(shown.shortcutRecorder(), Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(spinUntil([&] { return shown.shortcutBox()->text() == "Super+F9"; }));
    EXPECT_TRUE(m_portal->calls.contains(QStringLiteral("BindShortcuts:CTRL+ALT+t")));
    EXPECT_EQ(stored(), QStringLiteral("Super+F9"));
    EXPECT_TRUE(shown.shortcutRecorder()->keySequence().isEmpty());
}

// The desktop's description of the trigger is its own text: markup in it
// shows as written and is never rendered.
TEST_F(HotKeyOnBus, theDesktopsDescriptionShowsAsPlainText)
{
    ASSERT_TRUE(startPortal());
    // The reply contains tags and an image reference; the label must show them as characters.
    const QString markup = QStringLiteral("<b>x</b><img src=\"missing.png\">");
    m_portal->userChoice = markup;
    GlobalHotKey hotKey(m_bus.connect(), {});
    PreferencesWindowController shown(UserDefaults::standardUserDefaults());
    shown.setHotKey(&hotKey);
    shown.beginSheet();
    ASSERT_TRUE(spinUntil([&] { return shown.shortcutRecorder()->isEnabled(); }));
    hotKey.requestBinding(Qt::CTRL | Qt::ALT | Qt::Key_T);
    ASSERT_TRUE(spinUntil([&] { return shown.shortcutBox()->text() == markup; }));
    // The label's text format is set to plain text, not detected from the text.
    EXPECT_EQ(shown.shortcutBox()->textFormat(), Qt::PlainText);
    // Drawn as text, the tags take their room.
    EXPECT_GE(shown.shortcutBox()->sizeHint().width(),
              shown.shortcutBox()->fontMetrics().horizontalAdvance(markup));
}

// A runaway description from the desktop (40 MB) is cut before it is
// compared, shown or stored. How long taking it in holds the window is
// bench_hotkey's to measure.
TEST_F(HotKeyOnBus, aRunawayDescriptionIsCutBeforeItIsShownOrStored)
{
    test::PortalOnItsOwnThread desktop(m_bus.connect());
    // 40 << 20 gives 41,943,040 copies of 'k', the portal's reply, set before the portal starts.
    const QString runaway(40 << 20, QLatin1Char('k'));
    desktop.portal->userChoice = runaway;
    ASSERT_TRUE(desktop.portal->start());
    GlobalHotKey hotKey(m_bus.connect(), {});
    PreferencesWindowController shown(UserDefaults::standardUserDefaults());
    shown.setHotKey(&hotKey);
    shown.beginSheet();
    ASSERT_TRUE(spinUntil([&] { return shown.shortcutRecorder()->isEnabled(); }));

    hotKey.requestBinding(Qt::CTRL | Qt::ALT | Qt::Key_T);
    // The wait is up to 120000 ms, two minutes, because taking in the 40 MB reply can be slow.
    ASSERT_TRUE(spinUntil([&] { return !hotKey.binding().isEmpty(); }, 120000));
    // The expected value keeps DescriptionLimit − 1 characters and adds an ellipsis, so it is
    // DescriptionLimit characters long in all. With a limit of 100 it would be 99 'k's followed by
    // '…'.
    const QString cut = runaway.left(GlobalHotKey::DescriptionLimit - 1) + QChar(0x2026);
    EXPECT_EQ(hotKey.binding(), cut);
    EXPECT_EQ(stored(), cut);
    EXPECT_EQ(shown.shortcutBox()->text(), cut);
    // The label is scrolled into view before the screenshot; the test only checks that the
    // screenshot call returns a non-empty result.
    shown.findChild<QScrollArea *>()->ensureWidgetVisible(shown.shortcutBox());
    EXPECT_FALSE(test::saveScreenshot(&shown, QStringLiteral("preferences-cut-hot-key")).isEmpty());
}

// The pop-up asks nothing of a windowing system that cannot be asked.
TEST(AllDesktops, onlyX11IsAsked)
{
    // Of these three platform names, only "xcb" applies.
    EXPECT_TRUE(AllDesktops::appliesTo(u"xcb"));
    EXPECT_FALSE(AllDesktops::appliesTo(u"wayland"));
    EXPECT_FALSE(AllDesktops::appliesTo(u"offscreen"));
    QWidget window;
    // The tests run on the offscreen platform, so joining is refused and no native window gets
    // created for the widget.
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    EXPECT_FALSE(AllDesktops::join(&window));
    EXPECT_FALSE(window.testAttribute(Qt::WA_WState_Created));
}

} // namespace
} // namespace tavik
