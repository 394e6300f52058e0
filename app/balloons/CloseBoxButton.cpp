#include "app/balloons/CloseBoxButton.h"

#include <QIcon>

namespace tavik {

CloseBoxButton::CloseBoxButton(int side, QWidget *parent)
    : QToolButton(parent)
{
    const QIcon normal(QStringLiteral(":/images/closebox.png"));
    setIcon(normal);
    setIconSize(QSize(side, side));
    setFixedSize(side, side);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(tr("Close"));
    setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // The pressed look while the button is held.
    connect(this, &QToolButton::pressed, this,
            [this] { setIcon(QIcon(QStringLiteral(":/images/closebox_pressed.png"))); });
    connect(this, &QToolButton::released, this, [this, normal] { setIcon(normal); });
}

} // namespace tavik
