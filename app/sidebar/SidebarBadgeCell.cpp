/*
 * Paints the sidebar's rows for the tree view and manages their inline rename editor. paint splits
 * on the row's node type: section rows go to paintHeader. Other rows draw the optional badge first
 * so its reserved width is known, then the icon, then the elided caption in the space left. The
 * font comes from m_font, read from user defaults at construction and replaced through setFont.
 * Renames leave the model untouched and surface through editEnded with the trimmed text.
 */
#include "app/sidebar/SidebarBadgeCell.h"

#include "app/preferences/DefaultsFont.h"
#include "app/sidebar/SidebarItemModel.h"
#include "app/core/SidebarBadgeLayout.h"
#include "platform/UserDefaults.h"
#include "sync/SidebarIcon.h"
#include "sync/SidebarNode.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace tavik {

namespace {

constexpr qreal IconSize = 16.0;
// Where the caption starts: beside the icon, or just in from the edge.
constexpr qreal CaptionIndentWithIcon = 20.0;
constexpr qreal CaptionIndent = 2.0;

// Returns a null pixmap when the icon is neither a resource nor carries image data, or when
// loading fails; callers treat null as no icon.
QPixmap iconPixmap(const SidebarIcon &icon)
{
    QPixmap pixmap;
    if (icon.isResource()) {
        pixmap.load(QStringLiteral(":/icons/%1.%2").arg(icon.resourceName, icon.resourceType));
    } else if (!icon.imageData.isEmpty()) {
        pixmap.loadFromData(icon.imageData);
    }
    return pixmap;
}

} // namespace

SidebarBadgeCell::SidebarBadgeCell(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_font(sidebarFont())
{ }

QFont SidebarBadgeCell::sidebarFont()
{
    return DefaultsFont::fontFor(UserDefaults::standardUserDefaults(),
                                 QStringLiteral("sidebarfont"), QStringLiteral("sidebarfontsize"));
}

int SidebarBadgeCell::captionWeight(int base, quint64 badgeCount)
{
    // A badge count raises the base weight by 200 and no count lowers it by 100, kept between 100
    // and 900: base 400 gives 600 with unread items and 300 without, while base 800 with a count
    // gives 1000, clamped to 900.
    return std::clamp(badgeCount != 0 ? base + 200 : base - 100, 100, 900);
}

void SidebarBadgeCell::paintHeader(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    QFont font = m_font;
    font.setWeight(QFont::Bold);
    // The header is one point smaller than the rows, but never below 6 points.
    font.setPointSizeF(std::max(6.0, m_font.pointSizeF() - 1.0));
    painter->setFont(font);
    painter->setPen(QColor(0x55, 0x60, 0x6b));
    const QRectF text = QRectF(option.rect).adjusted(2, 0, -2, 0);
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                      index.data(Qt::DisplayRole).toString());
}

void SidebarBadgeCell::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    // Both return paths restore the painter state saved here.
    painter->save();
    const int type = index.data(SidebarItemModel::NodeTypeRole).toInt();
    const bool selected = option.state & QStyle::State_Selected;
    if (selected)
        painter->fillRect(option.rect, option.palette.highlight());
    if (type == SidebarNode::Section || type == SidebarNode::SectionWithChildren) {
        paintHeader(painter, option, index);
        painter->restore();
        return;
    }

    QRectF frame = option.rect;
    // A negative count from the model is clamped to 0 before the unsigned conversion.
    const quint64 count = quint64(std::max<qint64>(0, index.data(SidebarItemModel::BadgeCountRole).toLongLong()));
    const bool hasBadge = index.data(SidebarItemModel::HasBadgeRole).toBool();
    qreal room = 0;
    // room stays 0 when no badge is drawn, so the caption then runs to the row's right edge.
    if (SidebarBadgeLayout::shows(hasBadge, frame.width())) {
        QFont badgeFont = QApplication::font();
        badgeFont.setPointSizeF(std::max(7.0, m_font.pointSizeF() - 1.5));
        badgeFont.setWeight(QFont::Bold);
        const QFontMetricsF metrics(badgeFont);
        const QString text = SidebarBadgeLayout::badgeText(count);
        const SidebarBadgeLayout badge = SidebarBadgeLayout::layout(
            count, frame, metrics.horizontalAdvance(text), SidebarBadgeLayout::PillHeight, selected);
        QPainterPath pill;
        pill.addRoundedRect(badge.pill, 7.0, 8.0);
        painter->setRenderHint(QPainter::Antialiasing);
        const bool normal = badge.colours == SidebarBadgeLayout::Colours::Normal;
        // When the layout picks other than the normal colours, the pill turns white and its text
        // takes the highlight colour.
        painter->fillPath(pill, normal ? QColor::fromHsvF(0.58f, 0.33f, 0.75f) : QColor(Qt::white));
        painter->setFont(badgeFont);
        painter->setPen(normal ? QColor(Qt::white) : option.palette.highlight().color());
        painter->drawText(badge.pill, Qt::AlignCenter, badge.text);
        room = badge.room;
    }

    qreal x = frame.x();
    const QPixmap icon = iconPixmap(index.data(SidebarItemModel::IconRole).value<SidebarIcon>());
    if (!icon.isNull()) {
        // Folder icons sit 3 pixels further in; the caption's start does not move with them.
        const qreal indent = type == SidebarNode::Folder ? 3.0 : 0.0;
        const QRectF target(x + indent, frame.y() + (frame.height() - IconSize) * 0.5, IconSize,
                            IconSize);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawPixmap(target, icon, icon.rect());
        x += CaptionIndentWithIcon;
    } else {
        x += CaptionIndent;
    }
    QFont font = m_font;
    // Without a badge the count passed is 0, so the caption gets the lighter weight even if the
    // model reports a count.
    font.setWeight(QFont::Weight(captionWeight(m_font.weight(), hasBadge ? count : 0)));
    painter->setFont(font);
    painter->setPen(selected ? option.palette.highlightedText().color() : QColor(0x1d, 0x22, 0x28));
    // The caption gets what remains between x and the badge's room, never negative: in a 200-wide
    // row starting at 0, with an icon and a room of 40, the text gets 200 − 20 − 40 = 140.
    const QRectF textRect(x, frame.y(), std::max(0.0, frame.right() - x - room), frame.height());
    const QString caption = QFontMetricsF(font).elidedText(
        index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, caption);
    painter->restore();
}

QSize SidebarBadgeCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Row height follows the sidebar font, its line height plus 7 pixels, whatever the base
    // delegate suggested; only the width is kept.
    size.setHeight(QFontMetrics(m_font).height() + 7);
    return size;
}

void SidebarBadgeCell::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    // The caption changes only once the service took the new name, so the
    // model is not written here.
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        // Empty or whitespace-only names are dropped, so editEnded never fires for them; editors
        // other than a line edit produce nothing.
        const QString text = line->text().trimmed();
        if (!text.isEmpty())
            emit editEnded(index, text);
    }
}

QWidget *SidebarBadgeCell::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (editor) {
        QPalette palette = editor->palette();
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        editor->setPalette(palette);
        editor->setAutoFillBackground(true);
        editor->setFont(m_font);
    }
    return editor;
}

void SidebarBadgeCell::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    const bool icon
        = !iconPixmap(index.data(SidebarItemModel::IconRole).value<SidebarIcon>()).isNull();
    // The editor starts where paint starts the caption, using the same icon test, so it covers the
    // caption and leaves the icon visible.
    const int indent = int(icon ? CaptionIndentWithIcon : CaptionIndent);
    editor->setGeometry(option.rect.adjusted(indent, 0, 0, 0));
}

} // namespace tavik
