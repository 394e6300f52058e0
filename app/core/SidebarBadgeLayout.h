#pragma once

#include <QRectF>
#include <QString>

namespace tavik {

// Where a sidebar row's unread badge goes, as numbers: the view measures the
// text and paints, this decides. Kept free of painting so that every rule of
// the pill can be checked on its own.
struct SidebarBadgeLayout
{
    // Rows this wide or narrower draw no badge and keep the whole width for
    // the caption.
    static constexpr qreal MinimumRowWidth = 60.0;
    static constexpr qreal PillHeight = 14.0;

    enum class Colours {
        // A light-blue pill with white text.
        Normal,
        // The selected row: a white pill, the text in the selection colour.
        Selected,
    };

    bool drawn = false;
    QString text;
    QRectF pill;
    Colours colours = Colours::Normal;
    // The width the badge takes from the caption (0 when not drawn).
    qreal room = 0;

    // "1000+" for exactly 1000 (the service's ceiling), else the number.
    static QString badgeText(quint64 count);
    // Whether a row draws a badge at all.
    static bool shows(bool hasBadge, qreal rowWidth, bool inProgress = false);
    // The badge in a row frame, for text of the measured size.
    static SidebarBadgeLayout layout(quint64 count, const QRectF &row, qreal textWidth,
                                     qreal textHeight, bool selected);
};

} // namespace tavik
