#pragma once

#include <QFont>
#include <QStyledItemDelegate>

namespace tavik {

// Draws one sidebar row: the 16-point icon, the caption (a step bolder while
// the row has unread items, a step lighter without), and the unread badge
// pill on the right. Section headers draw as small capitals-style group rows.
class SidebarBadgeCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit SidebarBadgeCell(QObject *parent = nullptr);

    // The font of "sidebarfont" at "sidebarfontsize"; the desktop's default
    // family at that size where the named font is not installed.
    static QFont sidebarFont();
    // One weight step from `base`: up for a count, down without.
    static int captionWeight(int base, quint64 badgeCount);

    void setFont(const QFont &font) { m_font = font; }
    QFont font() const { return m_font; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    // The editor stands out from the sidebar's tinted background, in the
    // row's font, and covers the caption beside the icon.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

signals:
    // An inline edit ended with this text (never empty).
    void editEnded(const QModelIndex &index, const QString &text) const;

private:
    void paintHeader(QPainter *painter, const QStyleOptionViewItem &option,
                     const QModelIndex &index) const;
    QFont m_font;
};

} // namespace tavik
