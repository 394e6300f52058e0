#pragma once

#include "app/core/ArticleActionRules.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QAction;
class QMainWindow;
class QMenu;
class QTabWidget;

namespace tavik {

class WebTabs;

// The window's tab commands and the tab bar's behaviour: the Window menu
// (downloads, previous, next, close tab, close all tabs, close window) with
// its keys and enabled states, the article commands' states as a tab comes
// to the front, and a web tab dragged off the bar opening its address in the
// browser. Main thread.
class TabCommands : public QObject
{
    Q_OBJECT
public:
    struct Hooks
    {
        // The rules' facts for the article list's selection.
        std::function<ArticleActionRules::Facts()> listFacts;
        std::function<void()> showDownloadsWindow;
    };

    TabCommands(QMainWindow *window, QTabWidget *tabview, WebTabs &tabs, Hooks hooks);
    ~TabCommands() override;

    QMenu *windowMenu() const { return m_windowMenu; }
    QAction *closeTabItem() const { return m_closeTabItem; }
    QAction *closeAllTabsItem() const { return m_closeAllTabsItem; }
    QAction *closeWindowItem() const { return m_closeWindowItem; }

    void updateCloseCommands();
    // Which tab commands apply with the tabs as they are.
    void validateMenuItems();
    // The article commands' states for the tab at `index`, and the keyboard
    // focus to a web tab's page.
    void tabSelected(int index);
    // A web tab released beyond the bar: its first address opens in the
    // browser; the tab stays.
    void tabDraggedOut(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenu();

    QPointer<QMainWindow> m_window;
    QPointer<QTabWidget> m_tabview;
    WebTabs &m_tabs;
    Hooks m_hooks;
    QMenu *m_windowMenu = nullptr;
    QAction *m_previousTabItem = nullptr;
    QAction *m_nextTabItem = nullptr;
    QAction *m_closeTabItem = nullptr;
    QAction *m_closeAllTabsItem = nullptr;
    QAction *m_closeWindowItem = nullptr;
    // The page pressed on the bar, followed while the tab moves.
    QPointer<QWidget> m_pressedPage;
};

} // namespace tavik
