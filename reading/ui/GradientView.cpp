#include "reading/ui/GradientView.h"

#include "reading/ui/ReadingImages.h"

#include <QPainter>

namespace tavik {

GradientView::GradientView(QWidget *parent)
    : QWidget(parent)
    , m_backgroundBrush(ReadingImages::pixmap(QStringLiteral("gradBarBack")))
{
    setAttribute(Qt::WA_OpaquePaintEvent, !m_backgroundBrush.isNull());
}

void GradientView::paintEvent(QPaintEvent *)
{
    if (m_backgroundBrush.isNull())
        return;
    QPainter painter(this);
    // One column of the image, without its last row, stretched over the
    // whole bar: the gradient runs top to bottom whatever the bar's size.
    const QRectF source(0, 0, 1, m_backgroundBrush.height() - 1);
    painter.drawPixmap(QRectF(rect()), m_backgroundBrush, source);
}

} // namespace tavik
