#include "app/desktop/StarBadgeIcon.h"

#include "app/core/UnreadDisplayRules.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace tavik::StarBadgeIcon {

namespace {

constexpr int StarSide = 64;

QFont badgeFont()
{
    QFont font(QStringLiteral("Helvetica"));
    font.setBold(true);
    // Points of the icon's own pixels.
    font.setPixelSize(25);
    return font;
}

} // namespace

QImage unreadStar()
{
    QImage star(StarSide, StarSide, QImage::Format_ARGB32_Premultiplied);
    star.fill(Qt::transparent);
    QPainter painter(&star);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QPointF centre(StarSide / 2.0, StarSide / 2.0);
    // Ten points, outer and inner by turns, the first straight up.
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? StarSide / 2.0 - 1 : StarSide / 4.2;
        const double angle = qDegreesToRadians(-90.0 + 36.0 * i);
        const QPointF point = centre + QPointF(radius * qCos(angle), radius * qSin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    painter.setPen(QPen(QColor(0x8e, 0x10, 0x10), 2));
    painter.setBrush(QColor(0xd9, 0x22, 0x22));
    painter.drawPath(path);
    return star;
}

QImage drawnIcon(const QImage &original, int count, bool showIconBadge)
{
    QImage icon = original.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (count <= 0 || !showIconBadge || icon.isNull())
        return icon;
    const QString text = QString::number(count);
    const QFont font = badgeFont();
    const QSizeF textSize = QFontMetricsF(font).size(Qt::TextSingleLine, text);
    const UnreadDisplayRules::StarBadge badge = UnreadDisplayRules::starBadge(
        icon.width(), icon.height(), textSize.width(), textSize.height());
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(badge.x, badge.y, badge.size, badge.size), unreadStar());
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(QPointF(badge.textX, badge.textY), textSize), Qt::AlignCenter, text);
    return icon;
}

} // namespace tavik::StarBadgeIcon
