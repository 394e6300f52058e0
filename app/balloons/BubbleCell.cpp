#include "app/balloons/BubbleCell.h"

#include "app/balloons/BGMyTheme.h"
#include "app/core/BalloonRules.h"

#include <QFontMetricsF>
#include <QPainter>
#include <qdrawutil.h>

namespace tavik {

namespace {

QFont authorFont()
{
    QFont font;
    font.setPixelSize(11);
    return font;
}

} // namespace

BubbleCell::BubbleCell(QObject *parent)
    : QStyledItemDelegate(parent)
{
    m_font.setPixelSize(11);
}

double BubbleCell::heightOfRow(const QString &text) const
{
    const double width = std::max(1.0, BalloonRules::rowTextWidth(m_firstColumnWidth));
    const QRectF wrapped = QFontMetricsF(m_font).boundingRect(
        QRectF(0, 0, width, 1e7), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    return BalloonRules::rowHeight(wrapped.height());
}

QSize BubbleCell::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    return QSize(m_firstColumnWidth + SideShift,
                 int(heightOfRow(index.data(Qt::DisplayRole).toString())));
}

void BubbleCell::paint(QPainter *painter, const QStyleOptionViewItem &option,
                       const QModelIndex &index) const
{
    const QRectF frame(option.rect.x(), option.rect.y(), m_firstColumnWidth, option.rect.height());
    const BalloonRules::RowLayout layout = BalloonRules::rowLayout(frame, index.row());
    const bool odd = index.row() % 2 == 1;
    const QPixmap &bubble = odd ? m_image : m_image1;
    QRectF textRect = layout.text;
    painter->save();
    const auto [evenRows, oddRows] = BGMyTheme::cellAlternatingRowColors();
    painter->fillRect(option.rect, odd ? oddRows : evenRows);
    if (m_image.isNull()) {
        textRect.moveLeft(frame.x() + 25.0);
    } else {
        drawImage(painter, bubble, layout.bubble, layout.leftCap, layout.topCap);
        const QString author = index.data(AuthorRole).toString();
        if (!author.isEmpty()) {
            painter->setPen(Qt::white);
            painter->setFont(authorFont());
            painter->drawText(layout.author, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                              author);
        }
    }
    painter->setPen(BGMyTheme::textColor());
    painter->setFont(m_font);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

void BubbleCell::drawImage(QPainter *painter, const QPixmap &image, const QRectF &rect,
                           int leftCapWidth, int topCapHeight)
{
    if (image.isNull())
        return;
    const QMargins margins = BalloonRules::bubbleMargins(image.deviceIndependentSize().toSize(),
                                                         leftCapWidth, topCapHeight);
    qDrawBorderPixmap(painter, rect.toRect(), margins, image);
}

} // namespace tavik
