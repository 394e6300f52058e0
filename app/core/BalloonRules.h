#pragma once

#include <QList>
#include <QMargins>
#include <QRectF>
#include <QSize>

namespace tavik {

// The numbers behind the comment and annotation balloons and the fades of
// every window with an arrow.
namespace BalloonRules {

// The balloon's content height: the rows summed, cut to whole points after
// each, plus 10, at most 0.44 of the main window's height.
double contentHeight(const QList<double> &rowHeights, double mainWindowHeight);

// A row is its text wrapped 60 points narrower than the first column, plus 20.
double rowTextWidth(double firstColumnWidth);
double rowHeight(double wrappedTextHeight);

// The nine-part cut of a bubble image of `size` with caps `left` and `top`:
// the centre is the one pixel at (left, top), counted from the top left.
QMargins bubbleMargins(QSize size, int left, int top);

// Where a row's bubble, author and text go, in the row's own frame (y down).
// Odd rows are shifted right: the bubbles alternate sides.
struct RowLayout
{
    QRectF bubble;
    int leftCap = 0;
    int topCap = 0;
    QRectF author;
    QRectF text;
};
RowLayout rowLayout(const QRectF &frame, int row);

// One tick of a fade: the next opacity and whether the fade has ended. A
// fade ends on the tick that finds the window fully shown or fully gone.
struct FadeTick
{
    double alpha = 0.0;
    bool finished = false;
};
FadeTick fadeIn(double alpha, double step);
FadeTick fadeOut(double alpha, double step);

// The steps of the fades: balloons fade faster than the tray's pop-up.
constexpr double BalloonFadeStep = 0.4;
constexpr double HudFadeStep = 0.2;
constexpr int FadeIntervalMs = 40;

} // namespace BalloonRules

} // namespace tavik
