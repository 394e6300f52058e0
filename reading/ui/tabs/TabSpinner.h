#pragma once

#include <QWidget>

namespace tavik {

// The small turning arc a tab shows while its page loads.
class TabSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit TabSpinner(QWidget *parent = nullptr);

    QSize sizeHint() const override { return { 14, 14 }; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    int m_angle = 0;
    int m_timer = 0;
};

} // namespace tavik
