#pragma once

#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QStyledItemDelegate>

namespace tavik {

// A cell that draws a small image to the left of its text: the list's state
// columns (the image is the row's decoration, the text its display text).
//
// The geometry is the pure functions below, in Qt's top-left coordinates.
class ImageAndTextCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ImageAndTextCell(QObject *parent = nullptr);

    // The image drawn for rows that bring none of their own.
    void setImage(const QPixmap &image) { m_image = image; }
    QPixmap image() const { return m_image; }
    void deleteImage() { m_image = QPixmap(); }
    // Text that does not fit is drawn cut short (lists of names) instead of
    // left out (the narrow state columns).
    void setDrawsClippedText(bool clipped) { m_drawsClippedText = clipped; }

    // Where the image is drawn: 2 points into a strip of image width + 3 at
    // the left; vertically its top sits at
    // y + ceil((frame height + image height) / 2) - 2 - image height.
    static QRect imageDrawRect(const QRect &frame, const QSize &image);
    // The rest of the frame, where the text goes (and editing happens).
    static QRect textFrame(const QRect &frame, const QSize &image);
    // The image's frame as the cell reports it: (x + 1,
    // y + ceil((frame height - image height) / 2) - 3), the image's size;
    // empty without an image.
    static QRect imageFrameForCellFrame(const QRect &frame, const QSize &image);
    // The plain cell's size widened by image width + 3 (3 without an image).
    static QSize cellSize(const QSize &plain, const QSize &image);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

private:
    QPixmap imageFor(const QModelIndex &index) const;

    QPixmap m_image;
    bool m_drawsClippedText = false;
};

} // namespace tavik
