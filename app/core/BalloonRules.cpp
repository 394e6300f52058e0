/*
 * Plain arithmetic for the balloons: content height, row sizes, the nine-part image margins, row
 * rectangles and single fade ticks.
 */
#include "app/core/BalloonRules.h"

#include <algorithm>
#include <cmath>

namespace tavik::BalloonRules {

double contentHeight(const QList<double> &rowHeights, double mainWindowHeight)
{
    double sum = 0.0;
    for (double height : rowHeights)
        sum = std::trunc(sum + height);
    return std::min(0.44 * mainWindowHeight, sum + 10.0);
}

double rowTextWidth(double firstColumnWidth)
{
    return firstColumnWidth - 60.0;
}

double rowHeight(double wrappedTextHeight)
{
    return wrappedTextHeight + 20.0;
}

QMargins bubbleMargins(QSize size, int left, int top)
{
    // Example: a 40 by 30 image with caps 15 and 13 gives right 24 and bottom 16.
    return { left, top, size.width() - left - 1, size.height() - top - 1 };
}

RowLayout rowLayout(const QRectF &frame, int row)
{
    RowLayout layout;
    double x = frame.x();
    const double y = frame.y();
    const double w = frame.width();
    const double h = frame.height();
    if (row % 2 == 1) {
        x += 75.0;
        layout.bubble = QRectF(x, y, w, h);
        layout.leftCap = 21;
        layout.author = QRectF(x - 70.0 + 12.0, y + 3.0, w - 140.0, h - 4.0);
    } else {
        layout.bubble = QRectF(x, y, w, h);
        layout.leftCap = 15;
        layout.author = QRectF(x + 25.0 + 180.0, y + 3.0, w - 40.0 - 100.0, h - 4.0);
    }
    layout.topCap = 13;
    layout.text = QRectF(x + 25.0, y + 12.0, w - 40.0, h - 12.0);
    return layout;
}

namespace {

// Steps of 0.2 do not add up to exactly 1.0 in binary: without the snap a
// fade would take a tick more to cover the last crumb.
constexpr double Crumb = 1e-9;

} // namespace

FadeTick fadeIn(double alpha, double step)
{
    // A fade that is already full only reports finished. Example with step 0.4: 0, 0.4, 0.8, then
    // 1.0, and the next tick finishes.
    if (alpha >= 1.0)
        return { 1.0, true };
    const double next = alpha + step;
    return { next >= 1.0 - Crumb ? 1.0 : next, false };
}

FadeTick fadeOut(double alpha, double step)
{
    if (alpha <= 0.0)
        return { 0.0, true };
    const double next = alpha - step;
    return { next <= Crumb ? 0.0 : next, false };
}

} // namespace tavik::BalloonRules
