/*
 * Owns the web tabs and the enclosure downloads, and registers itself as the shared download
 * manager's shell port for its lifetime. Through that port the manager's notices reach the
 * window's hook, and a starting transfer brings up the downloads window. That window is made
 * lazily, parented to the main window and tracked by QPointer, so a deleted window is made again
 * on the next show.
 */
#include "app/tabs/TabsAndDownloads.h"

#include "app/tabs/DownloadDesktop.h"
#include "reading/DownloadManager.h"
#include "reading/EnclosureDownloads.h"
#include "reading/ui/tabs/WebTabs.h"

#include <QMainWindow>

namespace tavik {

TabsAndDownloads::TabsAndDownloads(QMainWindow *window, QTabWidget *tabview, QWidget *articlesTab,
                                   Hooks hooks)
    : m_window(window)
    , m_hooks(std::move(hooks))
    , m_tabs(std::make_unique<WebTabs>(tabview, articlesTab))
    , m_enclosures(std::make_unique<EnclosureDownloads>(DownloadManager::sharedInstance()))
{
    // Reset to null in the destructor, so the manager is not left holding this object.
    DownloadManager::sharedInstance().setShellPort(this);
    m_tabs->setDownloadManager(&DownloadManager::sharedInstance());
    // Without the hook, the tabs keep their own opener.
    if (m_hooks.openUrl)
        m_tabs->setDesktopOpener(m_hooks.openUrl);
    m_tabs->setRaiseWindow([window] {
        window->raise();
        window->activateWindow();
    });
}

TabsAndDownloads::~TabsAndDownloads()
{
    DownloadManager::sharedInstance().setShellPort(nullptr);
}

void TabsAndDownloads::showDownloadsWindow()
{
    if (!m_downloadWindow)
        m_downloadWindow = new DownloadWindow(
            DownloadManager::sharedInstance(),
            m_downloadDesktop ? *m_downloadDesktop : DownloadDesktop::onBus(), m_window);
    m_downloadWindow->show();
    m_downloadWindow->raise();
    m_downloadWindow->activateWindow();
}

DownloadManager &TabsAndDownloads::downloads()
{
    return DownloadManager::sharedInstance();
}

void TabsAndDownloads::setPhotoLookup(std::shared_ptr<PhotoLookupPort> lookup)
{
    m_enclosures->setPhotoLookup(std::move(lookup));
}

void TabsAndDownloads::growlNotify(const QString &title, const QString &description,
                                   const QString &name)
{
    if (m_hooks.notify)
        m_hooks.notify(title, description, name);
}

} // namespace tavik
