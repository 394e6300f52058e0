/*
 * Tests how Qt key events become the key map's presses, and how KeyboardGlue decides which presses
 * to take. `keyPressFor` turns a Qt key, its modifiers and its text into an optional KeyPress.
 * KeyboardGlue is built from Ports, which supply sidebar focus, the preview's scroll state and the
 * actions that exist. It handles presses directly, and also presses that reach a view it watches.
 */
#include "app/desktop/KeyboardGlue.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTreeView>
#include <gtest/gtest.h>

namespace tavik {
namespace {

TEST(KeyboardGlue, qtKeysBecomeTheMapsCharactersAndMasks)
{
    using KeyMap::AltMask;
    using KeyMap::ControlMask;
    using KeyMap::MetaMask;
    using KeyMap::ShiftMask;
    // Enter on the keypad becomes Return without any keypad mask. Shift picks the capital letter
    // (A, and K with Control) but leaves '0' as it is. A bare modifier key and Escape give no
    // press.
    const struct
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char *text;
        std::optional<KeyPress> press;
    } cases[] = {
        { Qt::Key_Right, Qt::NoModifier, "", KeyPress { KeyMap::RightArrow, 0 } },
        { Qt::Key_Left, Qt::ShiftModifier, "", KeyPress { KeyMap::LeftArrow, ShiftMask } },
        { Qt::Key_Return, Qt::NoModifier, "\r", KeyPress { KeyMap::Return, 0 } },
        { Qt::Key_Enter, Qt::KeypadModifier, "\r", KeyPress { KeyMap::Return, 0 } },
        { Qt::Key_Space, Qt::ShiftModifier, " ", KeyPress { KeyMap::Space, ShiftMask } },
        { Qt::Key_Space, Qt::ControlModifier, " ", KeyPress { KeyMap::Space, ControlMask } },
        { Qt::Key_J, Qt::NoModifier, "j", KeyPress { u'j', 0 } },
        { Qt::Key_A, Qt::ShiftModifier, "A", KeyPress { u'A', ShiftMask } },
        // Control turns the text into a control character; the key still names the letter.
        { Qt::Key_K, Qt::ControlModifier, "\x0b", KeyPress { u'k', ControlMask } },
        { Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, "\x0b",
          KeyPress { u'K', ControlMask | ShiftMask } },
        { Qt::Key_0, Qt::ShiftModifier, "0", KeyPress { u'0', ShiftMask } },
        { Qt::Key_0, Qt::AltModifier | Qt::MetaModifier, "0",
          KeyPress { u'0', AltMask | MetaMask } },
        { Qt::Key_Shift, Qt::ShiftModifier, "", std::nullopt },
        { Qt::Key_Escape, Qt::NoModifier, "\x1b", std::nullopt },
    };
    // The Qt key code is streamed after a failure to identify the case.
    for (const auto &c : cases)
        EXPECT_EQ(keyPressFor(c.key, c.modifiers, QString::fromLatin1(c.text)), c.press) << c.key;
}

TEST(KeyboardGlue, onlyBuiltActionsConsumeTheirKeys)
{
    QStringList ran;
    // The preview is scrolled to its top: the first 300 of 1000 pixels are visible.
    KeyMap::Context state;
    state.visibleTop = 0;
    state.visibleHeight = 300;
    state.documentHeight = 1000;
    KeyboardGlue::Ports ports;
    ports.sidebarHasFocus = [] { return false; };
    ports.previewState = [&state] { return state; };
    // MoveDown is the only action supplied, so only keys whose row maps to it can run anything.
    ports.actions.insert(KeyMap::Action::MoveDown, [&ran] { ran << QStringLiteral("down"); });
    KeyboardGlue glue(ports);

    EXPECT_TRUE(glue.handleKeyDown(KeyPress { u'j', 0 }));
    // A row whose action is not there lets the view have the key.
    EXPECT_FALSE(glue.handleKeyDown(KeyPress { u'k', 0 }));
    // Plain Space is not taken, because its row's action is not supplied.
    EXPECT_FALSE(glue.handleKeyDown(KeyPress { KeyMap::Space, 0 }));
    // Shift+Space at the top is taken and does nothing.
    EXPECT_TRUE(glue.handleKeyDown(KeyPress { KeyMap::Space, KeyMap::ShiftMask }));
    EXPECT_EQ(ran, QStringList { QStringLiteral("down") });

    // A watched view never sees a key the map took.
    QTreeView view;
    // Sending a 'j' to the watched view reports the event as handled and runs MoveDown a second
    // time.
    glue.watch(&view);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_J, Qt::NoModifier, QStringLiteral("j"));
    EXPECT_TRUE(QCoreApplication::sendEvent(&view, &press));
    EXPECT_EQ(ran.size(), 2);
}

} // namespace
} // namespace tavik
