#pragma once

#include <QtGlobal>

namespace tavik {

// The program's keyboard map, consulted by the window, the sidebar, the
// article table and the preview. The decision is pure; the caller carries
// the action out.
namespace KeyMap {

// Characters and modifier masks as the map speaks them.
constexpr char16_t RightArrow = 0xF703;
constexpr char16_t LeftArrow = 0xF702;
constexpr char16_t Return = 13;
constexpr char16_t Space = 0x20;
constexpr quint32 ShiftMask = 0x20000;
constexpr quint32 ControlMask = 0x40000;
constexpr quint32 AltMask = 0x80000;
constexpr quint32 MetaMask = 0x100000;

enum class Action {
    None,
    OpenWebsite,
    OpenWebsiteAlternate,
    FocusSidebar,
    OpenSidebarItem,
    ShowNextUnread,
    ScrollPageUp,
    ScrollPageDown,
    MoveUp,
    MoveDown,
    MarkAllRead,
};

// Where the key arrived and how far the preview is scrolled, in CSS pixels.
struct Context
{
    bool sidebarHasFocus = false;
    bool previewHasDocument = true;
    double visibleTop = 0;
    double visibleHeight = 0;
    double documentHeight = 0;
};

struct Decision
{
    Action action = Action::None;
    bool handled = false;

    friend bool operator==(const Decision &, const Decision &) = default;
};

// The first row that matches decides; Shift+Space at the very top is
// handled and does nothing.
Decision handleKeyDown(char16_t character, quint32 flags, const Context &context);

} // namespace KeyMap

} // namespace tavik
