/*
 * Works out where a balloon with an arrow sits and what outline it draws, all in a y-up frame.
 * updateGeometry adds the margin to every edge of the view and the arrow height to the arrow's
 * edge, then origin places that rectangle relative to the touched point.
 * bestSideForAutomaticPosition picks the side that fits within the visible area and the parent
 * frame. backgroundPath traces the box around the view, and PathBuilder inserts the arrow's two
 * points where the walk reaches it. The with* setters chain: a new margin clamps the corner radius
 * again, and a new radius clamps the arrow base width again.
 */
#include "app/core/AttachedWindowGeometry.h"

#include <algorithm>

namespace tavik::AttachedWindowGeometry {

namespace {

// The placement rules halve in single precision; so do we, so that odd
// sizes land on the same pixel.
double half(double length)
{
    return double(float(length / 2));
}

// True for the sides that put the window beside the point, where the arrow adds to the window's
// width.
bool arrowOnLeftOrRight(int side)
{
    return side == Left || side == LeftReachingUp || side == LeftReachingDown || side == Right
        || side == RightReachingUp || side == RightReachingDown;
}

bool arrowOnTopOrBottom(int side)
{
    return side == Below || side == BelowReachingLeft || side == BelowReachingRight || side == Above
        || side == AboveReachingLeft || side == AboveReachingRight;
}

// Gives the window's bottom-left corner; w and h are the full window size, d the distance and i
// the arrow inset. Example: Left with the point at (100, 50), w 60, h 40 and d 5 gives (35, 30).
// The window then ends 5 left of the point and is centred on it vertically. The reaching sides
// place the point i from a corner instead of centring it: LeftReachingUp puts the bottom i below
// the point, so the window extends upward.
QPointF origin(int side, QPointF p, double w, double h, double d, double i)
{
    switch (side) {
    case Left:
        return { p.x() - w - d, p.y() - half(h) };
    case Below:
        return { p.x() - half(w), p.y() - h - d };
    case Right:
        return { p.x() + d, p.y() - half(h) };
    case Above:
        return { p.x() - half(w), p.y() + d };
    case LeftReachingUp:
        return { p.x() - w - d, p.y() - i };
    case LeftReachingDown:
        return { p.x() - w - d, p.y() - h + i };
    case RightReachingUp:
        return { p.x() + d, p.y() - i };
    case RightReachingDown:
        return { p.x() + d, p.y() - h + i };
    case AboveReachingLeft:
        return { p.x() - w + i, p.y() + d };
    case AboveReachingRight:
        return { p.x() - i, p.y() + d };
    case BelowReachingLeft:
        return { p.x() - w + i, p.y() - h - d };
    case BelowReachingRight:
        return { p.x() - i, p.y() - h - d };
    default:
        return p;
    }
}

// Builds the outline step by step, keeping the current point for the arrow.
class PathBuilder
{
public:
    // Holds a reference to look, so the look must outlive the builder; backgroundPath builds it
    // and takes its path within one call.
    PathBuilder(const Look &look, int side)
        : m_look(look)
        , m_side(side)
    { }

    void moveTo(QPointF p) { add(PathElement::MoveTo, p); }
    void lineTo(QPointF p) { add(PathElement::LineTo, p); }
    // Stores the corner as the arc's control point and moves the current point to the arc's end.
    void arc(QPointF corner, QPointF to)
    {
        m_path.append({ PathElement::CornerArc, to, corner });
        m_current = to;
    }
    // Close repeats the current point, so the element list ends where the last edge stopped.
    void close() { m_path.append({ PathElement::Close, m_current, {} }); }

    // Adds the arrow's tip and the far end of its base, starting from the current point, which the
    // caller must have placed at the near end of the base. Example: Below at (x, y) with height 16
    // and base 20 adds the tip (x+10, y+16) and then (x+20, y); the edge continues from there.
    void appendArrow()
    {
        if (!m_look.hasArrow)
            return;
        // Height and base are rounded to single precision, as half does.
        const double h = float(m_look.arrowHeight);
        const double b = float(m_look.arrowBaseWidth);
        const double x = m_current.x();
        const double y = m_current.y();
        switch (m_side) {
        case Left:
        case LeftReachingUp:
        case LeftReachingDown:
            lineTo({ x + h, y - b / 2 });
            lineTo({ x, y - b });
            break;
        case Below:
        case BelowReachingLeft:
        case BelowReachingRight:
            lineTo({ x + b / 2, y + h });
            lineTo({ x + b, y });
            break;
        case Right:
        case RightReachingUp:
        case RightReachingDown:
            lineTo({ x - h, y + b / 2 });
            lineTo({ x, y + b });
            break;
        // Reached by the Above sides: the bottom edge is walked right to left, so the tip points
        // down and the base runs leftward.
        default:
            lineTo({ x - b / 2, y - h });
            lineTo({ x - b, y });
            break;
        }
    }

    // Moves the path out, leaving the builder's list empty.
    QList<PathElement> take() { return std::move(m_path); }

private:
    void add(PathElement::Kind kind, QPointF p)
    {
        m_path.append({ kind, p, {} });
        m_current = p;
    }

    const Look &m_look;
    int m_side;
    QPointF m_current;
    QList<PathElement> m_path;
};

} // namespace

float arrowInset(const Look &look)
{
    // Example with the defaults: 20 × 0.5 + 8 gives 18. It is 10 when corners beside the arrow are
    // not rounded.
    return float(look.arrowBaseWidth * 0.5
                 + (look.drawsRoundCornerBesideArrow ? look.cornerRadius : 0.0));
}

// Example with the defaults, a 100 by 50 view and side Right: w = 100 + 4 + 16 = 120 and h = 54.
// The view moves from (2, 2) to (18, 2), leaving the arrow's strip on the window's left.
Frames updateGeometry(const Look &look, QSizeF viewSize, QPointF point, int side, double distance)
{
    const double m = look.viewMargin;
    const double a = float(look.arrowHeight);
    QRectF view(m, m, viewSize.width(), viewSize.height());
    double w = viewSize.width() + 2 * m;
    double h = viewSize.height() + 2 * m;
    if (arrowOnLeftOrRight(side)) {
        w += a;
        if (side == Right || side == RightReachingUp || side == RightReachingDown)
            view.translate(a, 0);
    } else if (arrowOnTopOrBottom(side)) {
        h += a;
        if (side == Above || side == AboveReachingLeft || side == AboveReachingRight)
            view.translate(0, a);
    }
    return { QRectF(origin(side, point, w, h, distance, arrowInset(look)), QSizeF(w, h)), view };
}

int bestSideForAutomaticPosition(const Look &look, QSizeF viewSize, QPointF point, double distance,
                                 QRectF visible, QRectF parentFrame)
{
    const double m = look.viewMargin;
    const double w = viewSize.width() + 2 * m;
    const double h = viewSize.height() + 2 * m;
    // The gap from the point to the window's body, counting the arrow.
    const double g = float(distance + look.arrowHeight);
    const double px = point.x();
    const double py = point.y();
    const QRectF &v = visible;

    // Below is tried first. If the window would drop under the visible bottom, Right is tried,
    // then Left, and last Above, which is taken only if it fits under the visible top; otherwise
    // Below is kept.
    int side = Below;
    if (py - h - g < v.y()) {
        side = Right;
        if (v.x() + v.width() <= px + w + g) {
            side = Left;
            if (px - w - g < v.x())
                side = py + h + g < v.y() + v.height() ? Above : Below;
        }
    }

    const double i = arrowInset(look);
    const QRectF &f = parentFrame;
    // A side beside the point turns into a reaching one when the centred window would cross the
    // parent frame. Crossing its top, with room below, gives ReachingDown; crossing its bottom,
    // with room above, gives ReachingUp.
    if (side == Left || side == Right) {
        if (f.y() <= py - half(h)) {
            if (f.y() + f.height() <= py + half(h) && v.y() <= py - h + i)
                side = side == Left ? LeftReachingDown : RightReachingDown;
        } else if (py + h - i < v.y() + v.height()) {
            side = side == Left ? LeftReachingUp : RightReachingUp;
        }
    } else if (f.x() <= px - half(w)) {
        if (f.x() + f.width() <= px + half(w) && v.x() <= px - w + i)
            side = side == Below ? BelowReachingLeft : AboveReachingLeft;
    } else if (px + w - i < v.x() + v.width()) {
        side = side == Below ? BelowReachingRight : AboveReachingRight;
    }
    return side;
}

QList<PathElement> backgroundPath(const Look &look, QRectF viewFrame, int side)
{
    const double m = look.viewMargin;
    const double r = float(look.cornerRadius);
    const double b = float(look.arrowBaseWidth);
    const QRectF box = viewFrame.adjusted(-m, -m, m, m);
    const double minX = box.left();
    const double maxX = box.right();
    const double minY = box.top();
    const double maxY = box.bottom();
    const QPointF mid = box.center();

    // A corner is rounded when r is positive, unless the arrow reaches along one of the two named
    // sides toward that corner while drawsRoundCornerBesideArrow is off.
    const auto rounded = [&](int arrowSide1, int arrowSide2) {
        return r > 0
            && (look.drawsRoundCornerBesideArrow || (side != arrowSide1 && side != arrowSide2));
    };
    const bool topLeft = rounded(RightReachingDown, BelowReachingRight);
    const bool topRight = rounded(LeftReachingDown, BelowReachingLeft);
    const bool bottomRight = rounded(LeftReachingUp, AboveReachingLeft);
    const bool bottomLeft = rounded(RightReachingUp, AboveReachingRight);

    PathBuilder path(look, side);
    // The walk starts on the top edge, just right of the top-left corner. It then goes right, down
    // the right edge, left along the bottom and up the left edge.
    path.moveTo({ topLeft ? minX + r : minX, maxY });

    const double topEnd = topRight ? maxX - r : maxX;
    // Below centres the arrow's base on the top edge. BelowReachingLeft starts the base b before
    // the top-right corner begins. BelowReachingRight starts it at once, right after the top-left
    // corner. The other three edges follow the same pattern.
    if (side == Below) {
        path.lineTo({ mid.x() - b / 2, maxY });
        path.appendArrow();
    } else if (side == BelowReachingLeft) {
        path.lineTo({ topEnd - b, maxY });
        path.appendArrow();
    } else if (side == BelowReachingRight) {
        path.appendArrow();
    }
    path.lineTo({ topEnd, maxY });
    if (topRight)
        path.arc({ maxX, maxY }, { maxX, maxY - r });

    // Where the right edge stops before the bottom-right corner, if that corner is rounded.
    const double rightEnd = bottomRight ? minY + r : minY;
    if (side == Left) {
        path.lineTo({ maxX, mid.y() + b / 2 });
        path.appendArrow();
    } else if (side == LeftReachingUp) {
        path.lineTo({ maxX, rightEnd + b });
        path.appendArrow();
    } else if (side == LeftReachingDown) {
        path.appendArrow();
    }
    path.lineTo({ maxX, rightEnd });
    if (bottomRight)
        path.arc({ maxX, minY }, { maxX - r, minY });

    const double bottomEnd = bottomLeft ? minX + r : minX;
    if (side == Above) {
        path.lineTo({ mid.x() + b / 2, minY });
        path.appendArrow();
    } else if (side == AboveReachingRight) {
        path.lineTo({ bottomEnd + b, minY });
        path.appendArrow();
    } else if (side == AboveReachingLeft) {
        path.appendArrow();
    }
    path.lineTo({ bottomEnd, minY });
    if (bottomLeft)
        path.arc({ minX, minY }, { minX, minY + r });

    const double leftEnd = topLeft ? maxY - r : maxY;
    if (side == Right) {
        path.lineTo({ minX, mid.y() - b / 2 });
        path.appendArrow();
    } else if (side == RightReachingDown) {
        path.lineTo({ minX, leftEnd - b });
        path.appendArrow();
    } else if (side == RightReachingUp) {
        path.appendArrow();
    }
    path.lineTo({ minX, leftEnd });
    if (topLeft)
        path.arc({ minX, maxY }, { minX + r, maxY });
    path.close();
    return path.take();
}

Look withBorderWidth(Look look, double value)
{
    // An unchanged value returns the look as it is, even when it exceeds the margin. Example: 5
    // with a margin of 2 stores 2.
    if (value != look.borderWidth)
        look.borderWidth = std::min(value, look.viewMargin);
    return look;
}

Look withViewMargin(Look look, double value, QSizeF viewSize)
{
    if (value == look.viewMargin)
        return look;
    // A negative margin is stored as 0 before the radius is clamped again.
    look.viewMargin = std::max(value, 0.0);
    return withCornerRadius(look, look.cornerRadius, viewSize);
}

Look withCornerRadius(Look look, double value, QSizeF viewSize)
{
    const double shorter = std::min(viewSize.width(), viewSize.height());
    // Uses the old arrow base width, which is clamped only afterwards. Example with the defaults
    // and a 100 by 50 view: (4 + 50 − 20) / 2 = 17, so a radius of 8 stays.
    const double largest = (2 * look.viewMargin + shorter - look.arrowBaseWidth) * 0.5;
    look.cornerRadius = std::max(std::min(value, largest), 0.0);
    return withArrowBaseWidth(look, look.arrowBaseWidth, viewSize);
}

Look withArrowBaseWidth(Look look, double value, QSizeF viewSize)
{
    const double shorter = std::min(viewSize.width(), viewSize.height());
    // Example with the defaults and a 100 by 50 view, corners beside the arrow rounded: 4 + 50 − 8
    // − 8 = 38, so a base width of 20 stays.
    double largest = 2 * look.viewMargin + shorter - look.cornerRadius;
    if (look.drawsRoundCornerBesideArrow)
        largest -= look.cornerRadius;
    look.arrowBaseWidth = std::min(value, largest);
    return look;
}

QRectF flipped(const QRectF &rect, double reference)
{
    // Flipping twice with the same reference gives the rect back. Example: reference 100, y 10 and
    // height 20 gives y 70.
    return { rect.x(), reference - rect.y() - rect.height(), rect.width(), rect.height() };
}

QPointF flipped(const QPointF &point, double reference)
{
    return { point.x(), reference - point.y() };
}

} // namespace tavik::AttachedWindowGeometry
