#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QPair>

class QAbstractItemView;

namespace tavik {

// The colours of the balloons' tables: clear, so that the balloon shows
// through, dark alternating rows, black text.
class BGMyTheme
{
public:
    BGMyTheme() = delete;

    static QColor cellHighlightColor();
    static QPair<QColor, QColor> cellAlternatingRowColors();
    static QColor cellSelectedTextColor();
    static QColor cellEditingFillColor();
    static QColor tableBackgroundColor();
    static QColor tableHeaderCellBorderColor();
    static QLinearGradient tableHeaderCellNormalFill();
    static QLinearGradient tableHeaderCellPushedFill();
    static QLinearGradient tableHeaderCellSelectedFill();
    static QColor textColor();

    // Gives a table the theme's colours.
    static void apply(QAbstractItemView *table);
};

} // namespace tavik
