#include "app/balloons/StatusHud.h"

#include "app/balloons/AllDesktops.h"
#include "app/balloons/CloseBoxButton.h"
#include "app/balloons/MAAttachedWindow.h"
#include "app/balloons/WindowFader.h"
#include "app/core/BalloonRules.h"
#include "app/core/UnreadDisplayRules.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QScreen>
#include <QStandardItemModel>
#include <QUrl>

namespace tavik {

namespace {

constexpr int ViewWidth = 370;
constexpr int ViewHeight = 260;
constexpr int CloseButtonSide = 30;
constexpr double Distance = 4.0;

} // namespace

StatusHud::StatusHud(Ports ports, QObject *parent)
    : QObject(parent)
    , m_ports(std::move(ports))
    , m_attachedWindowView(std::make_unique<QWidget>())
    , m_attachedWindowUnread(new QLabel(m_attachedWindowView.get()))
    , m_attachedTable(new QListView(m_attachedWindowView.get()))
    , m_latestUnread(new QStandardItemModel(m_attachedWindowView.get()))
    , m_closeButton(new CloseBoxButton(CloseButtonSide, m_attachedWindowView.get()))
    , m_hudfader(std::make_unique<WindowFader>(BalloonRules::HudFadeStep))
{
    QWidget *view = m_attachedWindowView.get();
    view->setObjectName(QStringLiteral("attachedWindowView"));
    view->resize(ViewWidth, ViewHeight);
    m_attachedWindowUnread->setObjectName(QStringLiteral("attachedWindowUnread"));
    m_attachedWindowUnread->setGeometry(12, 6, ViewWidth - 24 - CloseButtonSide, 22);
    m_attachedWindowUnread->setStyleSheet(
        QStringLiteral("QLabel { color: white; font-weight: bold; }"));
    m_attachedWindowUnread->setText(UnreadDisplayRules::hudLabel(0));

    m_attachedTable->setObjectName(QStringLiteral("attachedTable"));
    m_attachedTable->setGeometry(6, 34, ViewWidth - 12, ViewHeight - 40);
    m_attachedTable->setModel(m_latestUnread);
    m_attachedTable->setFrameShape(QFrame::NoFrame);
    m_attachedTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_attachedTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_attachedTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_attachedTable->setTextElideMode(Qt::ElideRight);
    m_attachedTable->setStyleSheet(QStringLiteral(
        "QListView { background: transparent; color: white; }"
        "QListView::item { padding: 3px 2px; }"
        "QListView::item:selected { background: rgba(255, 255, 255, 60); color: white; }"));
    m_attachedTable->viewport()->setAutoFillBackground(false);
    connect(m_attachedTable, &QListView::doubleClicked, this,
            &StatusHud::attachedTableDoubleAction);

    m_closeButton->move(339, 0);
    connect(m_closeButton, &QToolButton::clicked, this, &StatusHud::closeHUDwindow);
}

StatusHud::~StatusHud()
{
    m_hudfader->stop();
    delete m_attachedWindow;
}

MAAttachedWindow *StatusHud::attachedWindow() const
{
    return m_attachedWindow;
}

QWidget *StatusHud::attachedWindowView() const
{
    return m_attachedWindowView.get();
}

void StatusHud::statusItemMiddleClicked(QPoint point, bool pointKnown)
{
    m_lastMouseDown = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    m_ptKnown = pointKnown;
    m_pt = MAAttachedWindow::screenPoint(point);
    handleSingleClick();
}

void StatusHud::handleSingleClick()
{
    if (m_lastMouseDown == 0.0)
        return;
    m_lastMouseDown = 0.0;
    if (m_attachedWindow) {
        fadeHUDout();
        return;
    }
    openHud();
}

void StatusHud::openHud()
{
    QPointF point = m_pt;
    if (!m_ptKnown) {
        // Without the tray's place there is nothing to point at: the window
        // opens without its arrow where the desktop puts it.
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            point = MAAttachedWindow::screenPoint(screen->availableGeometry().center());
    }
    m_attachedWindow = MAAttachedWindow::initWithView(m_attachedWindowView.get(), point, nullptr,
                                                      AttachedWindowGeometry::Automatic, Distance);
    m_attachedWindow->setHasArrow(m_ptKnown);
    m_attachedWindow->setAlphaValue(0.0);
    // On every virtual desktop, like the tray it points at: asked before
    // the window is mapped and again once it is, as window managers read
    // the one or the other.
    AllDesktops::join(m_attachedWindow);
    m_attachedWindow->makeKeyAndOrderFront();
    AllDesktops::join(m_attachedWindow);
    const int known = m_ports.numberOfUnread ? m_ports.numberOfUnread() : 0;
    m_attachedWindowUnread->setText(UnreadDisplayRules::hudListLabel(
        known,
        m_ports.unreadCountFromDatabase ? m_ports.unreadCountFromDatabase
                                        : std::function<int()>([] { return 0; })));
    m_closeButton->raise();
    fadeHUDin();
}

void StatusHud::fadeHUDin()
{
    QPointer<MAAttachedWindow> window = m_attachedWindow;
    m_hudfader->fadeIn(window, [window] {
        if (window)
            window->makeKeyAndOrderFront();
    });
}

void StatusHud::fadeHUDout()
{
    m_hudfader->fadeOut(m_attachedWindow, [this] { delete m_attachedWindow; });
}

void StatusHud::closeHUDwindow()
{
    if (m_attachedWindow)
        fadeHUDout();
}

void StatusHud::handleDoubleClick()
{
    m_lastMouseDown = 0.0;
    if (m_ports.showMainWindow)
        m_ports.showMainWindow();
}

void StatusHud::setHudLabel(const QString &text)
{
    m_attachedWindowUnread->setText(text);
}

void StatusHud::setLatestUnreadArticles(const QList<ArticlePtr> &articles)
{
    m_latestUnreadArticles = articles;
    m_latestUnread->clear();
    for (const ArticlePtr &article : articles) {
        m_latestUnread->appendRow(new QStandardItem(article->title()));
    }
}

void StatusHud::attachedTableDoubleAction()
{
    const QModelIndexList selected = m_attachedTable->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    const int row = selected.first().row();
    if (row < 0 || row >= m_latestUnreadArticles.size())
        return;
    const ArticlePtr article = m_latestUnreadArticles.at(row);
    if (m_ports.markItemAsRead)
        m_ports.markItemAsRead(article);
    if (m_ports.markItemAsClicked)
        m_ports.markItemAsClicked(article);
    if (UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("openurlsintabs"))
        && m_ports.showMainWindow)
        m_ports.showMainWindow();
    if (m_ports.openLink)
        m_ports.openLink(QUrl(article->linkurl()));
}

} // namespace tavik
