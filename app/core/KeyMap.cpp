/*
 * Maps a key and its modifiers to an action without side effects; handleKeyDown picks by character
 * and leaves Space to space, which reads the preview's scroll position.
 */
#include "app/core/KeyMap.h"

namespace tavik::KeyMap {

namespace {

// How close to either end of the page counts as being there.
constexpr double EdgeSlack = 2.0;

// The open-website row answers to "0": Return keeps its meaning in the
// article table.
constexpr char16_t OpenWebsiteKey = u'0';

Decision handled(Action action)
{
    return { action, true };
}

Decision space(quint32 flags, const Context &context)
{
    // Control+Space, or Space with nothing loaded in the preview, skips to the next unread article
    // instead of scrolling.
    if ((flags & ControlMask) || !context.previewHasDocument)
        return handled(Action::ShowNextUnread);
    if (flags & ShiftMask) {
        if (context.visibleTop < EdgeSlack)
            return handled(Action::None);
        return handled(Action::ScrollPageUp);
    }
    // At the bottom within EdgeSlack, e.g. top 798, height 200, document 1000: 998 >= 998, so
    // Space moves on to the next unread.
    if (context.visibleTop + context.visibleHeight >= context.documentHeight - EdgeSlack)
        return handled(Action::ShowNextUnread);
    return handled(Action::ScrollPageDown);
}

} // namespace

Decision handleKeyDown(char16_t character, quint32 flags, const Context &context)
{
    switch (character) {
    case RightArrow:
        return handled(Action::OpenWebsite);
    case LeftArrow:
        return handled(Action::FocusSidebar);
    case Return:
        if (context.sidebarHasFocus)
            return handled(Action::OpenSidebarItem);
        // Left unhandled, so the focused view keeps its own Return behaviour.
        return {};
    case Space:
        return space(flags, context);
    case u'k':
        return handled(Action::MoveUp);
    case u'j':
        return handled(Action::MoveDown);
    case OpenWebsiteKey:
        // Only Shift alone picks the alternate; Shift with any other modifier, or no modifier,
        // opens normally.
        return handled(flags == ShiftMask ? Action::OpenWebsiteAlternate : Action::OpenWebsite);
    case u'A':
        return handled(Action::MarkAllRead);
    default:
        return {};
    }
}

} // namespace tavik::KeyMap
