#pragma once

#include <QtGlobal>

namespace tavik {

// The window's layout decisions as numbers: article-list row heights, the
// sidebar divider and how far a divider may be dragged.
class WindowLayoutRules
{
public:
    WindowLayoutRules() = delete;

    static constexpr int DefaultSidebarWidth = 240;
    // The first pane of a split (sidebar, article list) keeps this much.
    static constexpr int MinimumPaneExtent = 210;

    // `lineHeight` is the list font's line spacing. Three columns with an
    // author or subscription line give the title cell two lines.
    static float articleRowHeight(float lineHeight, bool verticalDesign, bool showAuthor,
                                  bool showSubscription);
    // "sidebarwidth" when positive, else the default width.
    static int sidebarWidth(double storedWidth);
    // The sidebar rows' height: the font's line height plus 7.
    static int sidebarRowHeight(int lineHeight) { return lineHeight + 7; }
};

} // namespace tavik
