/*
 * Draws a cell as an image at the left followed by text, after painting the row's background and
 * selection over the whole cell. The image is the model's decoration when that is a non-null
 * pixmap, and otherwise the delegate's own m_image. The static geometry helpers are shared by
 * paint, sizeHint and updateEditorGeometry, so the painted text, the size hint and an editor all
 * leave the same strip on the left: the image's width plus 3.
 */
#include "reading/ui/ImageAndTextCell.h"

#include <QApplication>
#include <QPainter>

namespace tavik {

namespace {

// Gap between the image and the text; it is also added to the size hint and counted twice as the
// text's margin in the fit test.
constexpr int StripPadding = 3;

// ceil(n / 2) for the whole-point values a cell deals in, negative ones too.
int halfRoundedUp(int n)
{
    // Examples: 7 gives 4, -7 gives -3, 0 gives 0.
    return n >= 0 ? (n + 1) / 2 : -((-n) / 2);
}

} // namespace

ImageAndTextCell::ImageAndTextCell(QObject *parent)
    : QStyledItemDelegate(parent)
{ }

QRect ImageAndTextCell::imageDrawRect(const QRect &frame, const QSize &image)
{
    if (image.isEmpty())
        return {};
    // Measured from the top, the image's lower edge lies at
    // ceil((h + image height) / 2) - 2.
    const int top = frame.y() + halfRoundedUp(frame.height() + image.height()) - 2 - image.height();
    // The image sits 2 in from the cell's left edge.
    return { frame.x() + 2, top, image.width(), image.height() };
}

QRect ImageAndTextCell::textFrame(const QRect &frame, const QSize &image)
{
    if (image.isEmpty())
        return frame;
    // Example: with a 16-wide image, the text area starts 19 in from the cell's left edge.
    return frame.adjusted(image.width() + StripPadding, 0, 0, 0);
}

QRect ImageAndTextCell::imageFrameForCellFrame(const QRect &frame, const QSize &image)
{
    if (image.isEmpty())
        return {};
    // Centred vertically, then raised by 3, and 1 in from the left. Example: height 20, image 16
    // tall: ceil(4 / 2) − 3 = −1, so the image starts 1 above the frame's top.
    return { frame.x() + 1, frame.y() + halfRoundedUp(frame.height() - image.height()) - 3,
             image.width(), image.height() };
}

QSize ImageAndTextCell::cellSize(const QSize &plain, const QSize &image)
{
    // The padding is added even without an image. Example: plain 100 × 18 with a 16 × 16 image
    // gives 119 × 18.
    return { plain.width() + (image.isEmpty() ? 0 : image.width()) + StripPadding, plain.height() };
}

QPixmap ImageAndTextCell::imageFor(const QModelIndex &index) const
{
    const QVariant decoration = index.data(Qt::DecorationRole);
    // A null pixmap, or a decoration that cannot convert to one, falls back to m_image, which may
    // itself be null.
    if (decoration.canConvert<QPixmap>()) {
        const QPixmap image = decoration.value<QPixmap>();
        if (!image.isNull())
            return image;
    }
    return m_image;
}

void ImageAndTextCell::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const QPixmap image = imageFor(index);
    // Uses the device-independent size, so a high-DPI pixmap is laid out at its logical size.
    const QSize imageSize = image.deviceIndependentSize().toSize();

    // The row's background and selection across the whole cell first.
    QStyleOptionViewItem background = option;
    // Text, icon and their feature flags are stripped, so the style paints only the background,
    // focus and selection here.
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    background.features &= ~QStyleOptionViewItem::HasDecoration;
    background.features &= ~QStyleOptionViewItem::HasDisplay;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    if (!image.isNull())
        painter->drawPixmap(imageDrawRect(option.rect, imageSize), image);

    QStyleOptionViewItem text = option;
    initStyleOption(&text, index);
    // The text area starts past the image strip.
    text.rect = textFrame(option.rect, imageSize);
    // The state columns are narrow: their text is for reading aloud and for
    // the tooltip, and shows only where all of it fits.
    if (text.text.isEmpty()
        || (!m_drawsClippedText
            && text.fontMetrics.horizontalAdvance(text.text) + 2 * StripPadding
                > text.rect.width()))
        return;
    // Decoration, selection and background are removed so this second pass draws over the image
    // with nothing but text; the selected text colour is restored by hand through the palette.
    text.icon = QIcon();
    text.features &= ~QStyleOptionViewItem::HasDecoration;
    text.showDecorationSelected = false;
    text.state &= ~QStyle::State_Selected;
    text.backgroundBrush = Qt::NoBrush;
    if (option.state & QStyle::State_Selected)
        text.palette.setColor(QPalette::Text, option.palette.color(QPalette::HighlightedText));
    painter->save();
    // The clip keeps text inside the cell when m_drawsClippedText lets text that is too wide
    // through.
    painter->setClipRect(text.rect);
    style->drawControl(QStyle::CE_ItemViewItem, &text, painter, widget);
    painter->restore();
}

QSize ImageAndTextCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    plain.icon = QIcon();
    // Measured without the decoration, because cellSize adds the image's width itself.
    plain.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    const QSize plainSize
        = style->sizeFromContents(QStyle::CT_ItemViewItem, &plain, QSize(), widget);
    return cellSize(plainSize, imageFor(index).deviceIndependentSize().toSize());
}

void ImageAndTextCell::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    QStyleOptionViewItem inner = option;
    // The editor's rect starts past the image strip, where the text is painted.
    inner.rect = textFrame(option.rect, imageFor(index).deviceIndependentSize().toSize());
    QStyledItemDelegate::updateEditorGeometry(editor, inner, index);
}

} // namespace tavik
