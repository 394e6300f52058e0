#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace tavik {

// Where a window with an arrow goes and what outline it draws. All of it is
// worked out in a y-up frame (origin bottom left), the frame the placement
// rules are written in; widgets convert once with `flipped`.
namespace AttachedWindowGeometry {

// The window's position relative to the point its arrow touches.
enum Side : int {
    Left = 0,
    Below = 1,
    Right = 2,
    Above = 3,
    LeftReachingUp = 4,
    LeftReachingDown = 5,
    RightReachingUp = 6,
    RightReachingDown = 7,
    AboveReachingLeft = 8,
    AboveReachingRight = 9,
    BelowReachingLeft = 10,
    BelowReachingRight = 11,
    // Replaced at creation by the side that fits.
    Automatic = 12,
};

// The window's lengths and switches, with their defaults.
struct Look
{
    double borderWidth = 2.0;
    double viewMargin = 2.0;
    double arrowBaseWidth = 20.0;
    double arrowHeight = 16.0;
    bool hasArrow = true;
    double cornerRadius = 8.0;
    bool drawsRoundCornerBesideArrow = true;
};

// How far the arrow sits from a corner when the side reaches along an edge.
float arrowInset(const Look &look);

struct Frames
{
    // The window in the point's frame.
    QRectF window;
    // The content view inside the window.
    QRectF view;
};
// The window sized to its view plus margin and arrow, placed on `side`
// of `point` at `distance`. A side outside 0–11 puts the origin at the point.
Frames updateGeometry(const Look &look, QSizeF viewSize, QPointF point, int side, double distance);

// The side that fits: below when there is room, else right, left, above.
// `visible` is the screen's usable area, `parentFrame` the parent window's
// frame (the visible area when there is none).
int bestSideForAutomaticPosition(const Look &look, QSizeF viewSize, QPointF point, double distance,
                                 QRectF visible, QRectF parentFrame);

// One step of the outline. A corner arc rounds from the current point to
// `point` about the corner at `corner`.
struct PathElement
{
    enum Kind { MoveTo, LineTo, CornerArc, Close };
    Kind kind = LineTo;
    QPointF point;
    QPointF corner;

    bool operator==(const PathElement &other) const = default;
};
// The balloon's outline around `viewFrame`, clockwise, with the arrow on
// the edge that faces the point.
QList<PathElement> backgroundPath(const Look &look, QRectF viewFrame, int side);

// The setters' rules: each answers the look with the value stored and the
// lengths that depend on it clamped again.
Look withBorderWidth(Look look, double value);
Look withViewMargin(Look look, double value, QSizeF viewSize);
Look withCornerRadius(Look look, double value, QSizeF viewSize);
Look withArrowBaseWidth(Look look, double value, QSizeF viewSize);

// Between the y-up frame and Qt's y-down one, about `reference` (the height
// of the area both frames cover).
QRectF flipped(const QRectF &rect, double reference);
QPointF flipped(const QPointF &point, double reference);

} // namespace AttachedWindowGeometry

} // namespace tavik
