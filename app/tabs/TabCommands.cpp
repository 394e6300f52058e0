/*
 * Builds the Window menu and keeps its items in step with the tabs. Each change in the tab count
 * refreshes the close keys and the enabled states, and each change of the current tab also
 * recomputes the article commands' states and moves focus. An event filter on the main window
 * reapplies the close keys on activation changes. A second filter on the tab bar pairs a left
 * press on a tab with its release to find a tab dropped off the bar. The window and tab view are
 * held by QPointer, so the destructor and the close-window item tolerate their being gone.
 */
#include "app/tabs/TabCommands.h"

#include "app/articles/ArticleActionStates.h"
#include "reading/ui/tabs/FakeModel.h"
#include "reading/ui/tabs/TabWebViewController.h"
#include "reading/ui/tabs/WebTabs.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QWebEngineView>

namespace tavik {

TabCommands::TabCommands(QMainWindow *window, QTabWidget *tabview, WebTabs &tabs, Hooks hooks)
    : m_window(window)
    , m_tabview(tabview)
    , m_tabs(tabs)
    , m_hooks(std::move(hooks))
{
    // The menu is built before the connections and the first refresh below, because
    // updateCloseCommands and validateMenuItems use the item pointers it sets.
    buildMenu();
    connect(&m_tabs, &WebTabs::numberOfTabsChanged, this, [this] {
        updateCloseCommands();
        validateMenuItems();
    });
    connect(m_tabview, &QTabWidget::currentChanged, this, [this](int index) {
        validateMenuItems();
        tabSelected(index);
    });
    // The filters only observe and pass every event on; both are removed again in the destructor.
    m_tabview->tabBar()->installEventFilter(this);
    m_window->installEventFilter(this);
    updateCloseCommands();
    validateMenuItems();
}

TabCommands::~TabCommands()
{
    // The tab view or window may already be destroyed, in which case the QPointer is null and
    // there is nothing to remove from.
    if (m_tabview)
        m_tabview->tabBar()->removeEventFilter(this);
    if (m_window)
        m_window->removeEventFilter(this);
}

void TabCommands::buildMenu()
{
    m_windowMenu = m_window->menuBar()->addMenu(tr("&Window"));
    m_windowMenu->setObjectName(QStringLiteral("windowMenu"));
    const auto item = [this](const QString &title, const char *name, auto slot) {
        QAction *action = m_windowMenu->addAction(title);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    item(tr("Downloads"), "showDownloadsWindow", [this] {
        if (m_hooks.showDownloadsWindow)
            m_hooks.showDownloadsWindow();
    });
    m_windowMenu->addSeparator();
    m_previousTabItem = item(tr("Previous Tab"), "previousTab", [this] { m_tabs.previousTab(); });
    m_nextTabItem = item(tr("Next Tab"), "nextTab", [this] { m_tabs.nextTab(); });
    m_windowMenu->addSeparator();
    m_closeTabItem = item(tr("Close Tab"), "closeTabItem", [this] { m_tabs.closeTab(); });
    m_closeAllTabsItem
        = item(tr("Close All Tabs"), "closeAllTabsItem", [this] { m_tabs.closeAllTabs(); });
    m_closeWindowItem = item(tr("Close Window"), "closeWindowItem", [this] {
        if (m_window)
            m_window->close();
    });
}

void TabCommands::updateCloseCommands()
{
    // The keys depend on the tab count and on whether the window is active, which is why
    // eventFilter calls this on each activation change.
    const WebTabs::CloseShortcuts keys
        = WebTabs::updateCloseCommands(m_tabs.count(), m_window && m_window->isActiveWindow());
    m_closeTabItem->setShortcut(keys.closeTab);
    m_closeAllTabsItem->setShortcut(keys.closeAllTabs);
    m_closeWindowItem->setShortcut(keys.closeWindow);
}

void TabCommands::validateMenuItems()
{
    const bool severalTabs = m_tabs.count() > 1;
    m_previousTabItem->setEnabled(severalTabs);
    m_nextTabItem->setEnabled(severalTabs);
    m_closeAllTabsItem->setEnabled(severalTabs);
    // Close Tab needs two tabs and a current tab that is not the Articles tab. For example, with
    // two tabs and Articles in front, Previous, Next and Close All are on and Close Tab is off.
    m_closeTabItem->setEnabled(severalTabs && !m_tabs.isArticlesTab(m_tabview->currentIndex()));
}

void TabCommands::tabSelected(int index)
{
    // currentChanged reports -1 when the tab view has no current tab; nothing is recomputed then.
    if (index < 0)
        return;
    ArticleActionRules::Facts facts;
    const FakeModel *model = m_tabs.modelAt(index);
    // A web tab's facts come from its model. Any other tab asks the listFacts hook, and without a
    // hook the facts keep their defaults.
    if (model) {
        facts.webTabSelected = true;
        facts.webTabHasArticle = model->article != nullptr;
        facts.webTabHasUrl = !model->url.isEmpty();
    } else if (m_hooks.listFacts) {
        facts = m_hooks.listFacts();
    }
    ArticleActionStates::apply(m_window, facts);
    // Focus moves to the page only for a web tab that has a page controller.
    if (model && model->getTwv())
        model->getTwv()->webview()->setFocus();
}

void TabCommands::tabDraggedOut(int index)
{
    const FakeModel *model = m_tabs.modelAt(index);
    if (model && !model->url.isEmpty())
        m_tabs.openURLInDefaultBrowser(QUrl(model->url));
}

bool TabCommands::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::ActivationChange)
            updateCloseCommands();
        return false;
    }
    QTabBar *bar = m_tabview ? m_tabview->tabBar() : nullptr;
    if (watched != bar)
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const int index = bar->tabAt(mouse->position().toPoint());
        // Only a left press on a tab starts tracking. The page widget is kept instead of the
        // index, so a tab that moves during the drag is still found at release.
        m_pressedPage
            = mouse->button() == Qt::LeftButton && index >= 0 ? m_tabview->widget(index) : nullptr;
    } else if (event->type() == QEvent::MouseButtonRelease && m_pressedPage) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const int margin = QApplication::startDragDistance();
        // The bar's rectangle is widened by the drag distance on every side, so a release within
        // that margin still counts as on the bar.
        const bool beyondBar = !bar->rect()
                                    .adjusted(-margin, -margin, margin, margin)
                                    .contains(mouse->position().toPoint());
        // indexOf gives -1 if the page was removed meanwhile, and then nothing opens. The pressed
        // page is cleared either way.
        const int index = m_tabview->indexOf(m_pressedPage);
        m_pressedPage = nullptr;
        if (beyondBar && index >= 0)
            tabDraggedOut(index);
    }
    // Returning false lets the bar handle its own presses and drags as usual.
    return false;
}

} // namespace tavik
