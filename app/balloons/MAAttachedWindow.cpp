#include "app/balloons/MAAttachedWindow.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace tavik {

namespace G = AttachedWindowGeometry;

namespace {

// How far a quarter circle's control points sit towards its corner.
constexpr double QuarterCircleKappa = 0.5522847498;

// The outline in the widget's y-down frame of `height`.
QPainterPath painterPath(const QList<G::PathElement> &elements, double height)
{
    QPainterPath path;
    for (const G::PathElement &element : elements) {
        const QPointF to = G::flipped(element.point, height);
        switch (element.kind) {
        case G::PathElement::MoveTo:
            path.moveTo(to);
            break;
        case G::PathElement::LineTo:
            path.lineTo(to);
            break;
        case G::PathElement::CornerArc: {
            const QPointF from = path.currentPosition();
            const QPointF corner = G::flipped(element.corner, height);
            path.cubicTo(from + QuarterCircleKappa * (corner - from),
                         to + QuarterCircleKappa * (corner - to), to);
            break;
        }
        case G::PathElement::Close:
            path.closeSubpath();
            break;
        }
    }
    return path;
}

// The primary screen's frame, flipped onto itself.
double screenReference()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 0.0;
    const QRect area = screen->geometry();
    return 2.0 * area.top() + area.height();
}

} // namespace

// The balloon's body: draws the outline and holds the content view, and
// carries the opacity effect.
class MAAttachedWindow::Surface : public QWidget
{
public:
    explicit Surface(MAAttachedWindow *owner)
        : QWidget(owner)
        , m_owner(owner)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const MAAttachedWindow &w = *m_owner;
        const QPainterPath path
            = painterPath(G::backgroundPath(w.m_look, w.m_viewFrame, w.m_side), height());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipPath(path);
        painter.fillPath(path, w.m_fill);
        if (w.m_look.borderWidth > 0) {
            // Half of the stroke falls outside the clip: the border shows
            // borderWidth wide.
            QPen pen(w.m_borderColor, 2 * w.m_look.borderWidth);
            pen.setJoinStyle(Qt::RoundJoin);
            painter.strokePath(path, pen);
        }
    }

private:
    MAAttachedWindow *m_owner;
};

MAAttachedWindow *MAAttachedWindow::initWithView(QWidget *view, QPointF point, QWidget *window,
                                                 int side, double distance)
{
    if (!view)
        return nullptr;
    return new MAAttachedWindow(view, point, window, side, distance);
}

MAAttachedWindow::MAAttachedWindow(QWidget *view, QPointF point, QWidget *window, int side,
                                   double distance)
    : QWidget(window)
    , m_fill(m_backgroundColor)
    , m_view(view)
    , m_window(window)
    , m_point(point)
    , m_side(side)
    , m_distance(distance)
    , m_surface(new Surface(this))
    , m_opacity(new QGraphicsOpacityEffect(this))
{
    if (!window)
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    m_opacity->setOpacity(1.0);
    m_surface->setGraphicsEffect(m_opacity);
    if (m_side == G::Automatic)
        m_side = bestSideForAutomaticPosition();
    view->setParent(m_surface);
    updateGeometry();
    updateBackground();
    view->show();
}

MAAttachedWindow::~MAAttachedWindow()
{
    // The view belongs to whoever handed it over; it outlives the balloon.
    if (m_view) {
        m_view->hide();
        m_view->setParent(nullptr);
    }
}

QPointF MAAttachedWindow::screenPoint(QPoint point)
{
    return G::flipped(QPointF(point), screenReference());
}

double MAAttachedWindow::frameHeight() const
{
    return m_window ? m_window->height() : screenReference();
}

QRectF MAAttachedWindow::visibleArea() const
{
    if (m_window)
        return QRectF(0, 0, m_window->width(), m_window->height());
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return G::flipped(QRectF(screen->availableGeometry()), frameHeight());
}

QRectF MAAttachedWindow::parentFrame() const
{
    // An overlay cannot leave its window: the window is all the room.
    return visibleArea();
}

int MAAttachedWindow::bestSideForAutomaticPosition() const
{
    return G::bestSideForAutomaticPosition(m_look, m_view ? m_view->size() : QSizeF(), m_point,
                                           m_distance, visibleArea(), parentFrame());
}

void MAAttachedWindow::updateGeometry()
{
    if (!m_view)
        return;
    const G::Frames frames = G::updateGeometry(m_look, m_view->size(), m_point, m_side, m_distance);
    m_viewFrame = frames.view;
    const QRect placed = G::flipped(frames.window, frameHeight()).toRect();
    setGeometry(placed);
    m_surface->setGeometry(rect());
    m_view->setGeometry(G::flipped(m_viewFrame, placed.height()).toRect());
}

void MAAttachedWindow::updateBackground()
{
    m_surface->update();
}

void MAAttachedWindow::redisplay()
{
    if (m_resizing)
        return;
    m_resizing = true;
    updateGeometry();
    updateBackground();
    m_resizing = false;
}

void MAAttachedWindow::setBorderColor(const QColor &color)
{
    if (color == m_borderColor)
        return;
    m_borderColor = color;
    updateBackground();
}

void MAAttachedWindow::setBorderWidth(double value)
{
    if (value == m_look.borderWidth)
        return;
    m_look = G::withBorderWidth(m_look, value);
    updateBackground();
}

void MAAttachedWindow::setViewMargin(double value)
{
    if (value == m_look.viewMargin)
        return;
    m_look = G::withViewMargin(m_look, value, m_viewFrame.size());
    redisplay();
}

void MAAttachedWindow::setArrowBaseWidth(double value)
{
    m_look = G::withArrowBaseWidth(m_look, value, m_viewFrame.size());
    redisplay();
}

void MAAttachedWindow::setArrowHeight(double value)
{
    if (value == m_look.arrowHeight)
        return;
    m_look.arrowHeight = value;
    redisplay();
}

void MAAttachedWindow::setHasArrow(bool value)
{
    if (value == m_look.hasArrow)
        return;
    // The room for the arrow stays; only the outline changes.
    m_look.hasArrow = value;
    updateBackground();
}

void MAAttachedWindow::setCornerRadius(double value)
{
    m_look = G::withCornerRadius(m_look, value, m_viewFrame.size());
    redisplay();
}

void MAAttachedWindow::setDrawsRoundCornerBesideArrow(bool value)
{
    if (value == m_look.drawsRoundCornerBesideArrow)
        return;
    m_look.drawsRoundCornerBesideArrow = value;
    redisplay();
}

void MAAttachedWindow::setBackgroundColor(const QColor &color)
{
    if (color == m_backgroundColor)
        return;
    m_backgroundColor = color;
    m_fill = QBrush(color);
    updateBackground();
}

void MAAttachedWindow::setBackgroundImage(const QImage &image)
{
    if (image.isNull())
        return;
    m_fill = QBrush(image);
    updateBackground();
}

double MAAttachedWindow::alphaValue() const
{
    return m_opacity->opacity();
}

void MAAttachedWindow::setAlphaValue(double alpha)
{
    m_opacity->setOpacity(alpha);
}

void MAAttachedWindow::makeKeyAndOrderFront()
{
    show();
    raise();
    if (isWindow())
        activateWindow();
    else if (m_view)
        m_view->setFocus();
}

void MAAttachedWindow::performClose()
{
    if (m_window)
        m_window->window()->close();
    else
        close();
}

} // namespace tavik
