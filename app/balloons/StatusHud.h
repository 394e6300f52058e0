#pragma once

#include "data/records/Article.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QListView;
class QStandardItemModel;
class QToolButton;
class QUrl;
class QWidget;

namespace tavik {

class MAAttachedWindow;
class WindowFader;

// The tray's pop-up: the unread count and the latest unread articles in a
// translucent balloon that points at the tray item where the desktop tells
// its place. A middle click on the tray opens it or fades it out; a double
// click in its list opens the article. Main thread only.
class StatusHud : public QObject
{
    Q_OBJECT

public:
    struct Ports
    {
        // `numberOfUnread`, and `getUnreadCountFromDB` for counts the
        // service caps.
        std::function<int()> numberOfUnread;
        std::function<int()> unreadCountFromDatabase;
        // Each starts its own worker.
        std::function<void(const ArticlePtr &)> markItemAsRead;
        std::function<void(const ArticlePtr &)> markItemAsClicked;
        // Opens a link in a tab or the browser, by "openurlsintabs".
        std::function<void(const QUrl &)> openLink;
        std::function<void()> showMainWindow;
    };

    explicit StatusHud(Ports ports, QObject *parent = nullptr);
    ~StatusHud() override;

    // A middle click on the tray item: `point` is on the screen (Qt's
    // frame), known only where the tray tells its place.
    void statusItemMiddleClicked(QPoint point, bool pointKnown);
    // Opens the pop-up, or fades it out when it is shown; does nothing
    // unless a click is pending (`lastMouseDown`).
    void handleSingleClick();
    void handleDoubleClick();
    void closeHUDwindow();
    // The list's double click: marks the article read and clicked, opens it.
    void attachedTableDoubleAction();

    // The count label, kept up to date while the pop-up is closed too.
    void setHudLabel(const QString &text);
    // `latestUnreadArticlesArrayController`'s content.
    void setLatestUnreadArticles(const QList<ArticlePtr> &articles);
    QList<ArticlePtr> latestUnreadArticles() const { return m_latestUnreadArticles; }

    MAAttachedWindow *attachedWindow() const;
    QWidget *attachedWindowView() const;
    QLabel *attachedWindowUnread() const { return m_attachedWindowUnread; }
    QListView *attachedTable() const { return m_attachedTable; }
    QToolButton *closeButton() const { return m_closeButton; }
    double lastMouseDown() const { return m_lastMouseDown; }

private:
    void openHud();
    void fadeHUDin();
    void fadeHUDout();

    Ports m_ports;
    std::unique_ptr<QWidget> m_attachedWindowView;
    QLabel *m_attachedWindowUnread = nullptr;
    QListView *m_attachedTable = nullptr;
    QStandardItemModel *m_latestUnread = nullptr;
    QToolButton *m_closeButton = nullptr;
    QList<ArticlePtr> m_latestUnreadArticles;
    QPointer<MAAttachedWindow> m_attachedWindow;
    std::unique_ptr<WindowFader> m_hudfader;
    // The screen point the arrow touches (y up), and whether it is known.
    QPointF m_pt;
    bool m_ptKnown = false;
    double m_lastMouseDown = 0.0;
};

} // namespace tavik
