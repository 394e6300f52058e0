/*
 * Layout numbers for the main window, kept as pure functions. With a line height of 16, a
 * three-column row with a second line is 36, any other row 19.
 */
#include "app/core/WindowLayoutRules.h"

#include <cmath>

namespace tavik {

float WindowLayoutRules::articleRowHeight(float lineHeight, bool verticalDesign, bool showAuthor,
                                          bool showSubscription)
{
    if (verticalDesign && (showAuthor || showSubscription))
        return 2.0f * (lineHeight + 2.0f);
    return lineHeight + 3.0f;
}

int WindowLayoutRules::sidebarWidth(double storedWidth)
{
    // The negated test also rejects NaN, and isfinite rejects infinity; 240.6 rounds to 241.
    if (!(storedWidth > 0) || !std::isfinite(storedWidth))
        return DefaultSidebarWidth;
    return int(std::lround(storedWidth));
}

} // namespace tavik
