#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

namespace tavik {

// Draws a balloon's rows as speech bubbles, alternating sides, the author
// over the text, and answers each row's height. The rows' text is the
// display role, the author `AuthorRole`.
class BubbleCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int AuthorRole = Qt::UserRole + 1;
    // Odd rows are drawn this far to the right; the first column is this
    // much narrower than the table.
    static constexpr int SideShift = 75;

    explicit BubbleCell(QObject *parent = nullptr);

    // The bubble of odd rows, and of even rows.
    QPixmap image() const { return m_image; }
    void setImage(const QPixmap &image) { m_image = image; }
    QPixmap image1() const { return m_image1; }
    void setImage1(const QPixmap &image) { m_image1 = image; }
    QFont font() const { return m_font; }
    void setFont(const QFont &font) { m_font = font; }
    void setFirstColumnWidth(int width) { m_firstColumnWidth = width; }

    // The row's height: its text wrapped to the column less 60, plus 20.
    double heightOfRow(const QString &text) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Draws `image` stretched into `rect`, its corners kept: cut at the
    // left cap, the top cap and the one centre pixel between.
    static void drawImage(QPainter *painter, const QPixmap &image, const QRectF &rect,
                          int leftCapWidth, int topCapHeight);

private:
    QPixmap m_image;
    QPixmap m_image1;
    QFont m_font;
    int m_firstColumnWidth = 200;
};

} // namespace tavik
