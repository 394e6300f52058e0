#pragma once

#include <QTableView>
#include <functional>

class QMenu;

namespace tavik {

// A table with per-cell tool tips, a context menu for the selected row and
// the space bar handed to its owner (the previewer), each only when the
// owner asks for it.
class ExtendedTableView : public QTableView
{
    Q_OBJECT
public:
    // What the table asks of its owner; every hook may stay empty.
    struct Delegate
    {
        std::function<bool()> shouldDisplayCellToolTips;
        // Plain text: it is shown as written.
        std::function<QString(int column, int row)> toolTip;
        // Before the menu: the owner may move the selection under the mouse.
        std::function<void(const QPoint &viewportPos)> menuWillAppear;
        std::function<void()> togglePreviewPanel;
    };

    explicit ExtendedTableView(QWidget *parent = nullptr);

    void setDelegate(Delegate delegate) { m_delegate = std::move(delegate); }
    // The menu shown for a selected row.
    void setMenu(QMenu *menu) { m_menu = menu; }
    QMenu *menu() const { return m_menu; }

    // The column's header shows the named image in place of its title.
    void setHeaderImage(int column, const QString &imageName);
    // Header titles are translated where they are set.
    void localiseHeaderStrings() { }

    // The menu for a click at `viewportPos`, after the owner has had its say;
    // none without a selected row.
    QMenu *menuForEvent(const QPoint &viewportPos);

protected:
    bool viewportEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Delegate m_delegate;
    QMenu *m_menu = nullptr;
};

} // namespace tavik
