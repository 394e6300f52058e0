#pragma once

#include "app/core/AttachedWindowGeometry.h"

#include <QBrush>
#include <QColor>
#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;

namespace tavik {

// A translucent balloon with rounded corners and an arrow, wrapping one
// content view and pointing at a point. With a parent window it is an
// overlay inside that window (the point in the window's own y-up frame,
// origin at its bottom left); without one it is a frameless tool window
// and the point is on the screen (y-up about the primary screen).
//
// Its opacity goes through a graphics effect on the balloon's surface:
// window opacity is not honoured by every compositor. Its size follows the
// view when a setter changes the look, not when the window manager resizes
// it: answering those would fight a tiling window manager.
class MAAttachedWindow : public QWidget
{
    Q_OBJECT

public:
    // A point of Qt's screen frame in the y-up frame balloons without a
    // parent window are placed in.
    static QPointF screenPoint(QPoint point);

    // None without a view. The side `Automatic` picks the side that fits.
    static MAAttachedWindow *initWithView(QWidget *view, QPointF point, QWidget *window = nullptr,
                                          int side = AttachedWindowGeometry::Automatic,
                                          double distance = 0.0);
    ~MAAttachedWindow() override;

    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    double borderWidth() const { return m_look.borderWidth; }
    void setBorderWidth(double value);
    double viewMargin() const { return m_look.viewMargin; }
    void setViewMargin(double value);
    double arrowBaseWidth() const { return m_look.arrowBaseWidth; }
    void setArrowBaseWidth(double value);
    double arrowHeight() const { return m_look.arrowHeight; }
    void setArrowHeight(double value);
    bool hasArrow() const { return m_look.hasArrow; }
    void setHasArrow(bool value);
    double cornerRadius() const { return m_look.cornerRadius; }
    void setCornerRadius(double value);
    bool drawsRoundCornerBesideArrow() const { return m_look.drawsRoundCornerBesideArrow; }
    void setDrawsRoundCornerBesideArrow(bool value);
    QColor windowBackgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    // The image fills the balloon as a pattern; a null image is ignored.
    void setBackgroundImage(const QImage &image);

    // 0.0 (gone) to 1.0 (fully shown).
    double alphaValue() const;
    void setAlphaValue(double alpha);

    int side() const { return m_side; }
    QWidget *view() const { return m_view; }
    QWidget *parentWindow() const { return m_window; }
    // Shows the balloon in front and gives it the keyboard.
    void makeKeyAndOrderFront();
    // Closes the parent window when there is one, else the balloon.
    void performClose();

private:
    class Surface;

    MAAttachedWindow(QWidget *view, QPointF point, QWidget *window, int side, double distance);

    // The height and the areas the side is chosen against, in the y-up frame.
    double frameHeight() const;
    QRectF visibleArea() const;
    QRectF parentFrame() const;
    int bestSideForAutomaticPosition() const;
    void updateGeometry();
    void updateBackground();
    void redisplay();

    AttachedWindowGeometry::Look m_look;
    QColor m_borderColor = Qt::white;
    QColor m_backgroundColor = QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.65f);
    QBrush m_fill;
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_window;
    QPointF m_point;
    int m_side = AttachedWindowGeometry::Automatic;
    double m_distance = 0.0;
    QRectF m_viewFrame;
    bool m_resizing = false;
    Surface *m_surface = nullptr;
    QGraphicsOpacityEffect *m_opacity = nullptr;
};

} // namespace tavik
