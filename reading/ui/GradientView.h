#pragma once

#include <QPixmap>
#include <QWidget>

namespace tavik {

// The bar above the article view: its background is the "gradBarBack" image
// stretched over the bar. Children (labels, buttons) are laid out on it by
// the window.
class GradientView : public QWidget
{
    Q_OBJECT

public:
    explicit GradientView(QWidget *parent = nullptr);

    QPixmap backgroundBrush() const { return m_backgroundBrush; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_backgroundBrush;
};

} // namespace tavik
