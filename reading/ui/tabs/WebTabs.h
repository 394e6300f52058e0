#pragma once

#include "data/records/Article.h"

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QTabWidget>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>

class QWebEngineDownloadRequest;
class QWebEngineProfile;
class QWidget;

namespace tavik {

class DownloadManager;
struct FakeModel;
class TabWebViewController;

// The web tabs of the window's tab view: the one recipe that opens a page in
// a tab (or the desktop's browser), finding, closing and cycling tabs, and
// the shared page profile. The Articles tab is known by its widget, never by
// its label. Main thread.
class WebTabs : public QObject
{
    Q_OBJECT
public:
    WebTabs(QTabWidget *tabview, QWidget *articlesTab, QObject *parent = nullptr);
    ~WebTabs() override;

    // Replaces the desktop's browser (tests).
    void setDesktopOpener(std::function<void(const QUrl &)> open)
    {
        m_desktopOpener = std::move(open);
    }
    // Brings the window to the front before the browser opens in the
    // background.
    void setRaiseWindow(std::function<void()> raise) { m_raiseWindow = std::move(raise); }
    // The desktop's browser by name, for the context menus.
    void setBrowserName(std::function<QString()> name) { m_browserName = std::move(name); }
    // Pages' downloads go there; without one they are refused.
    void setDownloadManager(DownloadManager *manager) { m_downloads = manager; }

    QWebEngineProfile *profile() const { return m_profile; }

    // By "openurlsintabs": a new tab, selected unless "openurlsinbackground",
    // or the desktop's browser. An article entry point passes its article.
    // True when a tab opened.
    bool openUrlInTab(const QUrl &url, const ArticlePtr &article = nullptr);
    // A new tab whatever "openurlsintabs" says (the Article menu's item
    // for the other place); false for an address a tab does not load.
    bool openUrlInNewTab(const QUrl &url, const ArticlePtr &article = nullptr);
    // A tab whose controller shows exactly this address; selected unless
    // "openurlsinbackground".
    bool tabAlreadyWithURL(const QUrl &url);
    // http and https only; with "openlinksinbackground" the window is raised
    // first.
    void openURLInDefaultBrowser(const QUrl &url);

    void closeTab();
    void closeAllTabs();
    void previousTab();
    void nextTab();
    // The close button of a tab; the Articles tab has none and stays.
    void closeTabAt(int index);

    bool isArticlesTab(int index) const;
    int count() const;
    FakeModel *modelAt(int index) const;
    TabWebViewController *controllerAt(int index) const;

    // The close commands' keys: with two or more tabs and the window active,
    // Ctrl+W closes a tab, Ctrl+Alt+W all tabs and Ctrl+Shift+W the window;
    // otherwise Ctrl+W closes the window.
    struct CloseShortcuts
    {
        QKeySequence closeTab;
        QKeySequence closeAllTabs;
        QKeySequence closeWindow;
    };
    static CloseShortcuts updateCloseCommands(int tabCount, bool windowActive);

signals:
    void numberOfTabsChanged(int count);

private:
    void removeTabAt(int index);
    void tabCountChanged();
    // A spinner beside the title while the page loads.
    void showProcessing(QWidget *page, bool busy);
    void downloadRequested(QWebEngineDownloadRequest *download);

    // The window may go first; its pages then went with it.
    QPointer<QTabWidget> m_tabview;
    QWidget *m_articlesTab;
    QWebEngineProfile *m_profile = nullptr;
    DownloadManager *m_downloads = nullptr;
    std::function<void(const QUrl &)> m_desktopOpener;
    std::function<void()> m_raiseWindow;
    std::function<QString()> m_browserName;
    std::map<const QWidget *, std::unique_ptr<FakeModel>> m_models;
};

} // namespace tavik
