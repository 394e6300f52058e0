#pragma once

#include <QToolButton>

namespace tavik {

// The round close button of the balloons and the tray's pop-up: image only,
// no border, its pressed image while held.
class CloseBoxButton : public QToolButton
{
    Q_OBJECT

public:
    CloseBoxButton(int side, QWidget *parent);
};

} // namespace tavik
