#include "app/core/SidebarBadgeLayout.h"

namespace tavik {

QString SidebarBadgeLayout::badgeText(quint64 count)
{
    return count == 1000 ? QStringLiteral("%1+").arg(count) : QString::number(count);
}

bool SidebarBadgeLayout::shows(bool hasBadge, qreal rowWidth, bool inProgress)
{
    return hasBadge && rowWidth > MinimumRowWidth && !inProgress;
}

SidebarBadgeLayout SidebarBadgeLayout::layout(quint64 count, const QRectF &row, qreal textWidth,
                                              qreal textHeight, bool selected)
{
    SidebarBadgeLayout badge;
    badge.drawn = true;
    badge.text = badgeText(count);
    // One digit gets a round pill of fixed width; longer counts grow with
    // their text, which the painter centres in the pill.
    const bool narrow = textWidth < 8.0;
    const qreal width = narrow ? 20.0 : textWidth + 6.0;
    const qreal left = row.x() + row.width() - 5.0 - width;
    const qreal top = row.y() + (row.height() - textHeight) * 0.5;
    badge.pill = QRectF(left, top, width, PillHeight);
    badge.colours = selected ? Colours::Selected : Colours::Normal;
    badge.room = width + 6.0;
    return badge;
}

} // namespace tavik
