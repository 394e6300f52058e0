#include "reading/ui/ImageAndTextCell.h"

#include <QPainter>
#include <QStandardItemModel>
#include <gtest/gtest.h>

using namespace tavik;

namespace {

struct GeometryCase
{
    QRect frame;
    QSize image;
    QRect drawn; // where the image is drawn
    QRect text; // where the text goes
    QRect reported; // imageFrameForCellFrame
};

// Top of the drawn image: y + ceil((h + image h) / 2) - 2 - image h.
const GeometryCase GeometryCases[] = {
    // A 12-point icon in a 17-point row: ceil(29 / 2) = 15.
    { { 0, 0, 20, 17 }, { 12, 12 }, { 2, 1, 12, 12 }, { 15, 0, 5, 17 }, { 1, 0, 12, 12 } },
    // Even sum, offset frame.
    { { 10, 40, 30, 18 }, { 12, 12 }, { 12, 41, 12, 12 }, { 25, 40, 15, 18 }, { 11, 40, 12, 12 } },
    // Odd sum rounds up: ceil(27 / 2) = 14.
    { { 0, 0, 30, 16 }, { 11, 11 }, { 2, 1, 11, 11 }, { 14, 0, 16, 16 }, { 1, 0, 11, 11 } },
    // An image taller than the row reaches above it; ceil(-6 / 2) = -3.
    { { 0, 0, 30, 10 }, { 16, 16 }, { 2, -5, 16, 16 }, { 19, 0, 11, 10 }, { 1, -6, 16, 16 } },
    // No image: nothing drawn, the text takes the whole frame.
    { { 5, 5, 30, 17 }, { 0, 0 }, {}, { 5, 5, 30, 17 }, {} },
};

} // namespace

TEST(ImageAndTextCell, geometryFollowsTheRowAndImageHeights)
{
    for (const GeometryCase &c : GeometryCases) {
        SCOPED_TRACE(testing::Message() << "frame height " << c.frame.height() << ", image "
                                        << c.image.width() << "x" << c.image.height());
        EXPECT_EQ(ImageAndTextCell::imageDrawRect(c.frame, c.image), c.drawn);
        EXPECT_EQ(ImageAndTextCell::textFrame(c.frame, c.image), c.text);
        EXPECT_EQ(ImageAndTextCell::imageFrameForCellFrame(c.frame, c.image), c.reported);
    }
}

TEST(ImageAndTextCell, cellSizeMakesRoomForTheImageStrip)
{
    EXPECT_EQ(ImageAndTextCell::cellSize({ 40, 17 }, { 12, 12 }), QSize(55, 17));
    EXPECT_EQ(ImageAndTextCell::cellSize({ 40, 17 }, {}), QSize(43, 17));
}

TEST(ImageAndTextCell, paintsTheRowsImageWhereTheGeometrySays)
{
    QPixmap red(12, 12);
    red.fill(Qt::red);
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), red, Qt::DecorationRole);

    ImageAndTextCell cell;
    QImage canvas(40, 17, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QStyleOptionViewItem option;
    option.rect = canvas.rect();
    option.palette.setColor(QPalette::Base, Qt::white);
    {
        QPainter painter(&canvas);
        cell.paint(&painter, option, model.index(0, 0));
    }
    const QRect drawn = ImageAndTextCell::imageDrawRect(option.rect, red.size());
    EXPECT_EQ(canvas.pixelColor(drawn.center()), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(drawn.topLeft()), QColor(Qt::red));
    EXPECT_NE(canvas.pixelColor(drawn.left(), drawn.bottom() + 2), QColor(Qt::red));
    EXPECT_NE(canvas.pixelColor(drawn.left() - 2, drawn.top()), QColor(Qt::red));

    // Without a row image, the cell's own image is drawn.
    QStandardItemModel plain(1, 1);
    cell.setImage(red);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        cell.paint(&painter, option, plain.index(0, 0));
    }
    EXPECT_EQ(canvas.pixelColor(drawn.center()), QColor(Qt::red));
    cell.deleteImage();
    EXPECT_TRUE(cell.image().isNull());
}
