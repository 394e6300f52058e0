/*
 * Draws a loading spinner: a timer started in the constructor moves a rotation angle on every 80
 * ms tick and asks for a repaint, and the paint handler draws a three-quarter arc turned by that
 * angle.
 */
#include "reading/ui/tabs/TabSpinner.h"

#include <QPainter>
#include <QTimerEvent>

namespace tavik {

namespace {

constexpr int StepDegrees = 30;
constexpr int StepMs = 80;

} // namespace

TabSpinner::TabSpinner(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tabSpinner"));
    setFixedSize(sizeHint());
    m_timer = startTimer(StepMs);
}

void TabSpinner::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer)
        return QWidget::timerEvent(event);
    // Twelve steps of 30 degrees make one turn, and the modulo keeps the angle within 0 to 330.
    m_angle = (m_angle + StepDegrees) % 360;
    update();
}

void TabSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::WindowText), 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF arc = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise.
    painter.drawArc(arc, -m_angle * 16, 270 * 16);
}

} // namespace tavik
