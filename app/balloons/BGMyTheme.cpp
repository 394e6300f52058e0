/*
 * Supplies fixed colours and gradients for the balloons' tables, and apply copies some of them
 * into a view's palette. apply sets the clear background, the second alternating colour, the
 * highlight, the highlighted text and the text colour. The header fills, the header border and the
 * editing fill are only returned to callers.
 */
#include "app/balloons/BGMyTheme.h"

#include <QAbstractItemView>
#include <QPalette>

namespace tavik {

namespace {

QLinearGradient verticalFill(const QColor &from, const QColor &to)
{
    // Object mode maps 0..1 onto whatever rectangle is filled, so the gradient always runs from
    // that rectangle's top to its bottom.
    QLinearGradient gradient(0, 0, 0, 1);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    return gradient;
}

} // namespace

QColor BGMyTheme::cellHighlightColor()
{
    return Qt::red;
}

QPair<QColor, QColor> BGMyTheme::cellAlternatingRowColors()
{
    // Two near-black greys, partly transparent at alpha 0.86 and 0.8.
    return { QColor::fromRgbF(0.16f, 0.16f, 0.16f, 0.86f),
             QColor::fromRgbF(0.15f, 0.15f, 0.15f, 0.8f) };
}

QColor BGMyTheme::cellSelectedTextColor()
{
    return Qt::black;
}

QColor BGMyTheme::cellEditingFillColor()
{
    return Qt::red;
}

QColor BGMyTheme::tableBackgroundColor()
{
    // Alpha 0, fully clear.
    return QColor::fromRgbF(0, 0, 0, 0);
}

QColor BGMyTheme::tableHeaderCellBorderColor()
{
    return QColor::fromRgbF(0.349f, 0.361f, 0.388f, 1.0f);
}

QLinearGradient BGMyTheme::tableHeaderCellNormalFill()
{
    return verticalFill(QColor::fromRgbF(0.251f, 0.251f, 0.255f),
                        QColor::fromRgbF(0.118f, 0.118f, 0.118f));
}

QLinearGradient BGMyTheme::tableHeaderCellPushedFill()
{
    return verticalFill(QColor::fromRgbF(0.451f, 0.451f, 0.455f),
                        QColor::fromRgbF(0.318f, 0.318f, 0.318f));
}

QLinearGradient BGMyTheme::tableHeaderCellSelectedFill()
{
    return verticalFill(QColor::fromRgbF(0.651f, 0.651f, 0.655f),
                        QColor::fromRgbF(0.518f, 0.518f, 0.518f));
}

QColor BGMyTheme::textColor()
{
    return Qt::black;
}

void BGMyTheme::apply(QAbstractItemView *table)
{
    QPalette palette = table->palette();
    palette.setColor(QPalette::Base, tableBackgroundColor());
    palette.setColor(QPalette::Window, tableBackgroundColor());
    // The first colour goes unused. Base stays clear and AlternateBase takes the second colour.
    const auto [first, second] = cellAlternatingRowColors();
    palette.setColor(QPalette::AlternateBase, second);
    palette.setColor(QPalette::Highlight, cellHighlightColor());
    palette.setColor(QPalette::HighlightedText, cellSelectedTextColor());
    palette.setColor(QPalette::Text, textColor());
    table->setPalette(palette);
}

} // namespace tavik
