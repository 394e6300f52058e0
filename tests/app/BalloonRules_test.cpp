/*
 * Tests the placement and outline of a window attached to a point, with an optional arrow, and the
 * numeric rules used to lay out and fade balloons. The geometry tests call pure functions that
 * take a Look, the view size, the target point, a side number and a distance. They check the
 * window and view frames, the outline's elements, the automatic choice of side, the setters'
 * clamping and the flip between up and down coordinates. The balloon tests check content height,
 * the cut margins of bubble images, the alternating row layout and the fade tick count.
 */
#include "app/core/AttachedWindowGeometry.h"
#include "app/core/BalloonRules.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

namespace G = AttachedWindowGeometry;

// The view size and target point shared by the geometry tests.
const QSizeF View(100, 50);
const QPointF Point(500, 400);

TEST(AttachedWindowGeometry, eachSideSizesAndPlacesTheWindow)
{
    // A 100 × 50 view with the defaults, 4 points from (500, 400): margin 2,
    // arrow 16, arrow inset 18.
    struct Case
    {
        int side;
        QRectF window;
        QPointF view;
    };
    // Left: width 100 + 2 × 2 + 16 = 120 and height 54, so x = 500 − 4 − 120 = 376 and y = 400 −
    // 54 / 2 = 373. Below: height 50 + 4 + 16 = 70 and y = 400 − 4 − 70 = 326, so y grows upwards.
    // A "reaching" side moves the window so the point sits 18 from one end: 382 + 54 − 18 = 400
    // and 414 + 104 − 18 = 500.
    const Case cases[] = {
        { G::Left, { 376, 373, 120, 54 }, { 2, 2 } },
        { G::Below, { 448, 326, 104, 70 }, { 2, 2 } },
        { G::Right, { 504, 373, 120, 54 }, { 18, 2 } },
        { G::Above, { 448, 404, 104, 70 }, { 2, 18 } },
        { G::LeftReachingUp, { 376, 382, 120, 54 }, { 2, 2 } },
        { G::LeftReachingDown, { 376, 364, 120, 54 }, { 2, 2 } },
        { G::RightReachingUp, { 504, 382, 120, 54 }, { 18, 2 } },
        { G::RightReachingDown, { 504, 364, 120, 54 }, { 18, 2 } },
        { G::AboveReachingLeft, { 414, 404, 104, 70 }, { 2, 18 } },
        { G::AboveReachingRight, { 482, 404, 104, 70 }, { 2, 18 } },
        { G::BelowReachingLeft, { 414, 326, 104, 70 }, { 2, 2 } },
        { G::BelowReachingRight, { 482, 326, 104, 70 }, { 2, 2 } },
        // No such side: the origin is the point, no room for an arrow.
        { 13, { 500, 400, 104, 54 }, { 2, 2 } },
    };
    for (const Case &c : cases) {
        const G::Frames frames = G::updateGeometry(G::Look(), View, Point, c.side, 4.0);
        EXPECT_EQ(frames.window, c.window) << "side " << c.side;
        EXPECT_EQ(frames.view, QRectF(c.view, View)) << "side " << c.side;
    }
}

// The outline's point farthest towards `direction`.
QPointF farthest(const QList<G::PathElement> &path, QPointF direction)
{
    // Starts at the first element and replaces it only on a strictly larger projection, so the
    // earliest of tied points wins.
    QPointF best = path.first().point;
    for (const G::PathElement &element : path) {
        if (QPointF::dotProduct(element.point, direction) > QPointF::dotProduct(best, direction))
            best = element.point;
    }
    return best;
}

TEST(AttachedWindowGeometry, theArrowTipStopsShortOfThePointByTheDistance)
{
    // From the window towards the point, for each side.
    const QPointF towards[] = { { 1, 0 },  { 0, 1 },  { -1, 0 }, { 0, -1 }, { 1, 0 }, { 1, 0 },
                                { -1, 0 }, { -1, 0 }, { 0, -1 }, { 0, -1 }, { 0, 1 }, { 0, 1 } };
    // Runs every side with the default look and with square corners beside the arrow.
    for (G::Look look : { G::Look(), [] {
                             G::Look square;
                             square.drawsRoundCornerBesideArrow = false;
                             return square;
                         }() }) {
        for (int side = 0; side < 12; ++side) {
            const G::Frames frames = G::updateGeometry(look, View, Point, side, 4.0);
            const QList<G::PathElement> path = G::backgroundPath(look, frames.view, side);
            // The farthest outline point is relative to the window, so the window origin is added;
            // it must land exactly the distance 4 short of the point.
            const QPointF tip = frames.window.topLeft() + farthest(path, towards[side]);
            EXPECT_EQ(tip, Point - 4.0 * towards[side]) << "side " << side;
            EXPECT_EQ(path.first().kind, G::PathElement::MoveTo);
            EXPECT_EQ(path.last().kind, G::PathElement::Close);
        }
    }
}

TEST(AttachedWindowGeometry, aCornerBesideTheArrowIsSquareOnlyWhenAsked)
{
    const QRectF view(2, 2, 100, 50);
    // The outline's box: (0, 0) to (104, 54); the arrow below-right starts
    // at the top left corner.
    G::Look look;
    look.drawsRoundCornerBesideArrow = false;
    // Square: the outline starts at the corner (0, 54), rises to the tip at (10, 70) and comes
    // back down at (20, 54).
    QList<G::PathElement> path = G::backgroundPath(look, view, G::BelowReachingRight);
    ASSERT_GE(path.size(), 3);
    EXPECT_EQ(path[0], (G::PathElement { G::PathElement::MoveTo, { 0, 54 }, {} }));
    EXPECT_EQ(path[1], (G::PathElement { G::PathElement::LineTo, { 10, 70 }, {} }));
    EXPECT_EQ(path[2], (G::PathElement { G::PathElement::LineTo, { 20, 54 }, {} }));
    // The last corner, where the outline closes, has no arc either.
    EXPECT_EQ(path[path.size() - 2].kind, G::PathElement::LineTo);
    EXPECT_EQ(path[path.size() - 2].point, QPointF(0, 54));

    // Rounded: the arrow moves 8 inwards, and the outline closes with an arc from (8, 54) around
    // the corner (0, 54).
    look.drawsRoundCornerBesideArrow = true;
    path = G::backgroundPath(look, view, G::BelowReachingRight);
    EXPECT_EQ(path[0].point, QPointF(8, 54));
    EXPECT_EQ(path[1].point, QPointF(18, 70));
    EXPECT_EQ(path[path.size() - 2],
              (G::PathElement { G::PathElement::CornerArc, { 8, 54 }, { 0, 54 } }));

    // Without an arrow the edge runs straight; the room stays.
    look.hasArrow = false;
    path = G::backgroundPath(look, view, G::BelowReachingRight);
    for (const G::PathElement &element : path)
        EXPECT_LE(element.point.y(), 54.0);
}

TEST(AttachedWindowGeometry, automaticSidePrefersBelowThenRightLeftAbove)
{
    const QRectF screen(0, 0, 1000, 800);
    struct Case
    {
        const char *what;
        QPointF point;
        QRectF visible;
        QRectF parent;
        int side;
    };
    // Below fits when the point leaves 4 + 70 of room under it. At y = 30 it does not, so Right
    // (504 to 624) is chosen; at x = 990 Right would pass 1000, so Left. At 150 wide neither fits,
    // and Above spans 34 to 104. At 90 high Above fails too, and the result is Below.
    const Case cases[] = {
        { "room below, beside a parent window reaching right",
          Point,
          screen,
          { 450, 380, 100, 30 },
          G::BelowReachingRight },
        { "room below, the point left of the parent's middle",
          { 440, 400 },
          screen,
          { 300, 380, 150, 30 },
          G::BelowReachingLeft },
        { "room below, centred within the parent", Point, screen, screen, G::Below },
        { "near the bottom", { 500, 30 }, screen, screen, G::Right },
        { "near the bottom right corner", { 990, 30 }, screen, screen, G::Left },
        { "no room on either side", { 75, 30 }, { 0, 0, 150, 800 }, { 0, 0, 150, 800 }, G::Above },
        { "no room anywhere", { 75, 30 }, { 0, 0, 150, 90 }, { 0, 0, 150, 90 }, G::Below },
        { "right of a low parent, reaching down",
          { 500, 300 },
          { 0, 250, 1000, 550 },
          { 0, 0, 600, 310 },
          G::RightReachingDown },
        { "right, the parent below the middle, reaching up",
          { 500, 340 },
          { 0, 320, 1000, 480 },
          { 0, 330, 600, 100 },
          G::RightReachingUp },
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            G::bestSideForAutomaticPosition(G::Look(), View, c.point, 4.0, c.visible, c.parent),
            c.side)
            << c.what;
}

TEST(AttachedWindowGeometry, settersClampToTheView)
{
    // Corner radius: at most (2 × margin + shorter side − arrow base) / 2,
    // never negative; the arrow base then follows.
    EXPECT_EQ(G::withCornerRadius(G::Look(), 30, View).cornerRadius, 17.0);
    EXPECT_EQ(G::withCornerRadius(G::Look(), -4, View).cornerRadius, 0.0);
    EXPECT_EQ(G::withCornerRadius(G::Look(), 30, View).arrowBaseWidth, 20.0);
    // The arrow base leaves room for both corners beside it, or for one.
    EXPECT_EQ(G::withArrowBaseWidth(G::Look(), 100, View).arrowBaseWidth, 38.0);
    G::Look square;
    square.drawsRoundCornerBesideArrow = false;
    EXPECT_EQ(G::withArrowBaseWidth(square, 100, View).arrowBaseWidth, 46.0);
    // The border is never wider than the margin; the margin never negative,
    // and a new margin clamps the radius again.
    EXPECT_EQ(G::withBorderWidth(G::Look(), 5).borderWidth, 2.0);
    EXPECT_EQ(G::withViewMargin(G::Look(), -3, View).viewMargin, 0.0);
    G::Look round;
    round.cornerRadius = 17;
    // With margin 0 the radius bound becomes (0 + 50 − 20) / 2 = 15.
    EXPECT_EQ(G::withViewMargin(round, 0, View).cornerRadius, 15.0);
}

TEST(AttachedWindowGeometry, flipsBetweenUpAndDownFrames)
{
    // The new y is height − y − h: 600 − 326 − 70 = 204; a point maps to 600 − 400 = 200, and
    // flipping twice returns the original.
    EXPECT_EQ(G::flipped(QRectF(448, 326, 104, 70), 600), QRectF(448, 204, 104, 70));
    EXPECT_EQ(G::flipped(QPointF(500, 400), 600), QPointF(500, 200));
    const QRectF rect(3, 5, 7, 11);
    EXPECT_EQ(G::flipped(G::flipped(rect, 40), 40), rect);
}

TEST(BalloonRules, contentHeightSumsWholeRowsAndStaysBelowTheWindow)
{
    struct Case
    {
        QList<double> rows;
        double windowHeight;
        double height;
    };
    // Rows are floored before summing: 30 + 41 = 71, plus 10 gives 81. A 150-high window caps it
    // at 0.44 × 150 = 66; rows of 0.5 floor to 0, leaving 10.
    const Case cases[] = {
        { { 30.6, 41.9 }, 800, 81.0 }, // 30, then 71, then + 10
        { { 30.6, 41.9 }, 150, 66.0 }, // 0.44 of the window
        { {}, 800, 10.0 },
        { { 0.5, 0.5, 0.5 }, 800, 10.0 },
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(BalloonRules::contentHeight(c.rows, c.windowHeight), c.height);
}

TEST(BalloonRules, bubbleImagesAreCutAroundOneCentrePixel)
{
    // Right is 40 − 15 − 1 = 24 and bottom is 30 − 13 − 1 = 16, leaving a single pixel uncut.
    const QMargins margins = BalloonRules::bubbleMargins(QSize(40, 30), 15, 13);
    EXPECT_EQ(margins, QMargins(15, 13, 24, 16));
    // The centre pixel: 15 from the left, 16 from the bottom (13 from the top).
    EXPECT_EQ(40 - margins.left() - margins.right(), 1);
    EXPECT_EQ(30 - margins.top() - margins.bottom(), 1);
    EXPECT_EQ(30 - 1 - margins.top(), 16);
}

TEST(BalloonRules, rowsAlternateSides)
{
    const QRectF frame(0, 100, 285, 40);
    // Row 0 keeps the bubble at the frame, the author at the right and the text 25 in; row 1
    // shifts the bubble and text 75 to the right, moves the author to x = 17 and uses different
    // caps.
    const BalloonRules::RowLayout even = BalloonRules::rowLayout(frame, 0);
    EXPECT_EQ(even.bubble, QRectF(0, 100, 285, 40));
    EXPECT_EQ(even.leftCap, 15);
    EXPECT_EQ(even.author, QRectF(205, 103, 145, 36));
    EXPECT_EQ(even.text, QRectF(25, 112, 245, 28));
    const BalloonRules::RowLayout odd = BalloonRules::rowLayout(frame, 1);
    EXPECT_EQ(odd.bubble, QRectF(75, 100, 285, 40));
    EXPECT_EQ(odd.leftCap, 21);
    EXPECT_EQ(odd.topCap, 13);
    EXPECT_EQ(odd.author, QRectF(17, 103, 145, 36));
    EXPECT_EQ(odd.text, QRectF(100, 112, 245, 28));
}

TEST(BalloonRules, fadesEndOnTheTickAfterTheLastStep)
{
    // Balloons: three steps in and a tick that finds them shown; the
    // tray's pop-up takes five.
    struct Case
    {
        double step;
        bool in;
        int ticks;
    };
    for (const Case c : { Case { BalloonRules::BalloonFadeStep, true, 4 },
                          Case { BalloonRules::BalloonFadeStep, false, 4 },
                          Case { BalloonRules::HudFadeStep, true, 6 },
                          Case { BalloonRules::HudFadeStep, false, 6 } }) {
        // Fading in starts from transparent and fading out from opaque; each call returns the next
        // alpha and whether the fade is finished.
        BalloonRules::FadeTick tick { c.in ? 0.0 : 1.0, false };
        int ticks = 0;
        // The cap of 100 ends the loop if the fade never reports finished, so the test fails on
        // the count instead of hanging.
        while (!tick.finished && ticks < 100) {
            tick = c.in ? BalloonRules::fadeIn(tick.alpha, c.step)
                        : BalloonRules::fadeOut(tick.alpha, c.step);
            ++ticks;
        }
        EXPECT_EQ(ticks, c.ticks) << c.step << (c.in ? " in" : " out");
        EXPECT_EQ(tick.alpha, c.in ? 1.0 : 0.0);
    }
}

} // namespace
} // namespace tavik
