#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace tavik {

// The program's item in the desktop's tray: its look, its menu and its
// clicks. A port, so that the window's tests need no tray.
class StatusItem : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The image by resource name ("01rss", "01rsson").
    virtual void setImage(const QString &name) = 0;
    // A tray shows no title next to its icon: the text becomes the tooltip.
    virtual void setTitle(const QString &title) = 0;
    virtual void setMenu(QMenu *menu) = 0;
    // Pops the menu up at the item.
    virtual void popUpMenu() = 0;

    // A tray item made for this desktop, or none when it has no tray.
    static std::unique_ptr<StatusItem> makeSystemTrayItem();

signals:
    void clicked();
    void doubleClicked();
    // The screen point under the item, where a pop-up should point; known
    // only where the tray tells its place (X11), else the pointer's.
    void middleClicked(QPoint point, bool pointKnown);
};

class TrayStatusItem : public StatusItem
{
    Q_OBJECT

public:
    TrayStatusItem();
    ~TrayStatusItem() override;

    void setImage(const QString &name) override;
    void setTitle(const QString &title) override;
    void setMenu(QMenu *menu) override;
    void popUpMenu() override;

private:
    std::unique_ptr<QSystemTrayIcon> m_tray;
    QPointer<QMenu> m_menu;
};

} // namespace tavik
