#include "app/desktop/StatusItem.h"

#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace tavik {

std::unique_ptr<StatusItem> StatusItem::makeSystemTrayItem()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return {};
    return std::make_unique<TrayStatusItem>();
}

TrayStatusItem::TrayStatusItem()
    : m_tray(std::make_unique<QSystemTrayIcon>())
{
    connect(m_tray.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                switch (reason) {
                case QSystemTrayIcon::Trigger:
                    emit clicked();
                    break;
                case QSystemTrayIcon::DoubleClick:
                    emit doubleClicked();
                    break;
                case QSystemTrayIcon::MiddleClick: {
                    const QRect place = m_tray->geometry();
                    emit middleClicked(place.isValid() ? place.center() : QCursor::pos(),
                                       place.isValid());
                    break;
                }
                default:
                    break;
                }
            });
    setImage(QStringLiteral("01rss"));
    m_tray->show();
}

TrayStatusItem::~TrayStatusItem() = default;

void TrayStatusItem::setImage(const QString &name)
{
    m_tray->setIcon(QIcon(QStringLiteral(":/images/%1.png").arg(name)));
}

void TrayStatusItem::setTitle(const QString &title)
{
    m_tray->setToolTip(title);
}

void TrayStatusItem::setMenu(QMenu *menu)
{
    m_menu = menu;
    m_tray->setContextMenu(menu);
}

void TrayStatusItem::popUpMenu()
{
    if (!m_menu)
        return;
    const QRect place = m_tray->geometry();
    m_menu->popup(place.isValid() ? place.bottomLeft() : QCursor::pos());
}

} // namespace tavik
