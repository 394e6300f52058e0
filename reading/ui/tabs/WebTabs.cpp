/*
 * Manages the web tabs that sit beside the Articles tab in a QTabWidget. It owns one web profile
 * that every tab shares, and for each opened page it creates a TabWebViewController and a
 * FakeModel, keeping the model in m_models under the tab's widget. Tabs are created only by
 * openUrlInNewTab and removed only by removeTabAt, and each change in their number goes through
 * tabCountChanged. Downloads the profile reports are marked on their tab, then handed to
 * WebEngineDownload with the set DownloadManager or cancelled. User settings, read at each call,
 * choose between tabs, background opening and the desktop browser.
 */
#include "reading/ui/tabs/WebTabs.h"

#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "reading/DownloadManager.h"
#include "reading/ui/PlainText.h"
#include "reading/ui/tabs/FakeModel.h"
#include "reading/ui/tabs/TabSpinner.h"
#include "reading/ui/tabs/TabWebPage.h"
#include "reading/ui/tabs/TabWebViewController.h"
#include "reading/ui/tabs/WebEngineDownload.h"
#include "reading/ui/tabs/WebTabPolicy.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QTabBar>
#include <QTabWidget>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

namespace tavik {

namespace {

// The setting is read on every call, so a changed preference applies to the next action without a
// restart.
bool isOn(const QString &key)
{
    return UserDefaults::standardUserDefaults().boolForKey(key);
}

} // namespace

WebTabs::WebTabs(QTabWidget *tabview, QWidget *articlesTab, QObject *parent)
    : QObject(parent)
    , m_tabview(tabview)
    , m_articlesTab(articlesTab)
{
    // One profile for every tab and for the life of the window: its cookies
    // are kept on disk (sign-ins survive), its cache only in memory.
    const QString storage = Paths::applicationSupport() + QStringLiteral("/WebTabs");
    // The folder is prepared before the profile is pointed at it, so cookie files are written into
    // the prepared path from the start.
    Paths::makeOwnerOnlyPath(storage);
    m_profile = new QWebEngineProfile(QStringLiteral("WebTabs"), this);
    m_profile->setPersistentStoragePath(storage);
    m_profile->setCachePath(storage + QStringLiteral("/cache"));
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    // The application's name and version are added to the engine's default agent instead of
    // replacing it.
    m_profile->setHttpUserAgent(m_profile->httpUserAgent() + QStringLiteral(" Tavik/")
                                + QCoreApplication::applicationVersion());
    // All tabs share this profile, so downloads started by any tab's page arrive at this one slot.
    connect(m_profile, &QWebEngineProfile::downloadRequested, this, &WebTabs::downloadRequested);

    m_tabview->setTabsClosable(true);
    m_tabview->setMovable(true);
    const int articles = m_tabview->indexOf(m_articlesTab);
    // If the Articles widget is not in the view, indexOf gives -1 and no close button is touched.
    if (articles >= 0)
        m_tabview->tabBar()->setTabButton(articles, QTabBar::RightSide, nullptr);
    connect(m_tabview, &QTabWidget::tabCloseRequested, this, &WebTabs::closeTabAt);
    // Run once here so the bar's visibility matches the starting count, for example hidden when
    // only the Articles tab exists.
    tabCountChanged();
}

WebTabs::~WebTabs()
{
    // Pages must go before their profile.
    if (!m_tabview)
        return;
    // Counting down from the last index means removing a tab never shifts the indices still to be
    // visited.
    for (int i = m_tabview->count() - 1; i >= 0; --i) {
        if (!isArticlesTab(i))
            removeTabAt(i);
    }
}

bool WebTabs::openUrlInTab(const QUrl &url, const ArticlePtr &article)
{
    if (!isOn(QStringLiteral("openurlsintabs"))) {
        // Returns false although the link was opened, because no tab was created.
        openURLInDefaultBrowser(url);
        return false;
    }
    return openUrlInNewTab(url, article);
}

bool WebTabs::openUrlInNewTab(const QUrl &url, const ArticlePtr &article)
{
    // A non-web address creates neither a model nor a controller.
    if (!WebTabPolicy::isWebAddress(url))
        return false;
    // m_models owns the model; the controller gets a raw pointer to it, and the model points back
    // to the controller through twv.
    auto model = std::make_unique<FakeModel>();
    model->url = url.toString();
    model->article = article;
    auto *controller = new TabWebViewController(m_profile, model.get());
    model->twv = controller;
    controller->page()->setDesktopOpener(m_desktopOpener);
    // Links the page sends to the default browser go through openURLInDefaultBrowser, so they pass
    // the same http/https check and window raising.
    controller->setDefaultBrowser([this](const QUrl &link) { openURLInDefaultBrowser(link); },
                                  m_browserName);
    connect(controller, &TabWebViewController::openUrlInTabRequested, this,
            [this](const QUrl &link) { openUrlInTab(link); });
    connect(controller, &TabWebViewController::titleChanged, this,
            [this, controller](const QString &title) {
                const int index = m_tabview->indexOf(controller);
                // The index is looked up on each signal because tabs can move or close after the
                // connection is made.
                if (index >= 0)
                    m_tabview->setTabText(index, PlainText::menuText(title));
            });
    connect(controller, &TabWebViewController::processingChanged, this,
            [this, controller](bool busy) { showProcessing(controller, busy); });
    controller->setUrl(url.toString());
    controller->loadRequest(url);
    // The model goes into the map before addTab, so it is already there once the widget becomes a
    // tab.
    m_models.emplace(controller, std::move(model));
    // The label is the article's link when an article is given, otherwise the address itself.
    const QString label = article ? article->linkurl() : url.toString();
    const int index = m_tabview->addTab(controller, PlainText::menuText(label));
    if (!isOn(QStringLiteral("openurlsinbackground")))
        m_tabview->setCurrentIndex(index);
    tabCountChanged();
    return true;
}

bool WebTabs::tabAlreadyWithURL(const QUrl &url)
{
    const QString wanted = url.toString();
    for (int i = 0; i < m_tabview->count(); ++i) {
        const TabWebViewController *controller = controllerAt(i);
        if (controller && controller->url() == wanted) {
            if (!isOn(QStringLiteral("openurlsinbackground")))
                m_tabview->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

void WebTabs::openURLInDefaultBrowser(const QUrl &url)
{
    if (!WebTabPolicy::isWebAddress(url))
        return;
    // The window is raised only when the setting is on and a raise function has been set.
    if (isOn(QStringLiteral("openlinksinbackground")) && m_raiseWindow)
        m_raiseWindow();
    if (m_desktopOpener)
        m_desktopOpener(url);
    else
        QDesktopServices::openUrl(url);
}

void WebTabs::closeTab()
{
    const int index = m_tabview->currentIndex();
    if (index < 0 || isArticlesTab(index))
        return;
    // The right-hand neighbour is selected before removal so it becomes the tab shown next; for
    // the rightmost tab, the tab widget picks the new current tab itself.
    if (index + 1 < m_tabview->count())
        m_tabview->setCurrentIndex(index + 1);
    removeTabAt(index);
    tabCountChanged();
}

void WebTabs::closeAllTabs()
{
    for (int i = m_tabview->count() - 1; i >= 0; --i) {
        if (!isArticlesTab(i))
            removeTabAt(i);
    }
    tabCountChanged();
}

void WebTabs::previousTab()
{
    if (m_tabview->count() > 1)
        m_tabview->setCurrentIndex((m_tabview->currentIndex() + m_tabview->count() - 1)
                                   % m_tabview->count());
}

void WebTabs::nextTab()
{
    // At the last of 3 tabs, (2+1)%3 wraps around to 0.
    if (m_tabview->count() > 1)
        m_tabview->setCurrentIndex((m_tabview->currentIndex() + 1) % m_tabview->count());
}

void WebTabs::closeTabAt(int index)
{
    // The range check stops a stale index from reaching removeTabAt.
    if (index < 0 || index >= m_tabview->count() || isArticlesTab(index))
        return;
    removeTabAt(index);
    tabCountChanged();
}

bool WebTabs::isArticlesTab(int index) const
{
    return m_tabview->widget(index) == m_articlesTab;
}

int WebTabs::count() const
{
    return m_tabview->count();
}

FakeModel *WebTabs::modelAt(int index) const
{
    // Gives null for the Articles tab and for any widget not made by openUrlInNewTab; an index out
    // of range yields a null widget, which is never a key.
    const auto found = m_models.find(m_tabview->widget(index));
    return found == m_models.end() ? nullptr : found->second.get();
}

TabWebViewController *WebTabs::controllerAt(int index) const
{
    const FakeModel *model = modelAt(index);
    return model ? model->getTwv() : nullptr;
}

WebTabs::CloseShortcuts WebTabs::updateCloseCommands(int tabCount, bool windowActive)
{
    if (tabCount >= 2 && windowActive)
        return { QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W),
                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W) };
    return { QKeySequence(), QKeySequence(), QKeySequence(Qt::CTRL | Qt::Key_W) };
}

void WebTabs::removeTabAt(int index)
{
    // The widget is fetched before removeTab, because after removal the index no longer points to
    // it. The model is erased only after the widget is deleted, so the controller never outlives
    // the FakeModel it points to.
    QWidget *widget = m_tabview->widget(index);
    m_tabview->removeTab(index);
    auto found = m_models.find(widget);
    delete widget;
    if (found != m_models.end())
        m_models.erase(found);
}

void WebTabs::showProcessing(QWidget *page, bool busy)
{
    const int index = m_tabview->indexOf(page);
    if (index < 0)
        return;
    QTabBar *bar = m_tabview->tabBar();
    m_tabview->setTabToolTip(index, busy ? tr("Loading…") : QString());
    QWidget *shown = bar->tabButton(index, QTabBar::LeftSide);
    // If the spinner's presence already matches busy, nothing changes, so repeated signals do not
    // build new spinners.
    if (busy == (shown != nullptr))
        return;
    bar->setTabButton(index, QTabBar::LeftSide, busy ? new TabSpinner : nullptr);
    // The bar hands a replaced button back without deleting it.
    delete shown;
}

void WebTabs::tabCountChanged()
{
    // The bar is hidden when the Articles tab is the only one.
    m_tabview->tabBar()->setVisible(m_tabview->count() > 1);
    emit numberOfTabsChanged(m_tabview->count());
}

void WebTabs::downloadRequested(QWebEngineDownloadRequest *download)
{
    // Every tab whose page started the download is marked, even if the request is refused below.
    for (const auto &[widget, model] : m_models) {
        if (model->getTwv() && model->getTwv()->page() == download->page())
            model->getTwv()->setIsDownload(true);
    }
    // With no manager set, or for a source that is not http or https, the request is cancelled
    // before it is accepted.
    if (!m_downloads || !WebTabPolicy::isWebAddress(download->url())) {
        download->cancel();
        return;
    }
    // A request with the id of a download already under way resumes that download instead of
    // opening a new row.
    WebEngineDownload::begin(download, *m_downloads);
}

} // namespace tavik
