#pragma once

#include "reading/DownloadShellPort.h"
#include "reading/ui/DownloadWindow.h"

#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QMainWindow;
class QMenu;
class QTabWidget;
class QWidget;

namespace tavik {

class DownloadManager;
class EnclosureDownloads;
class PhotoLookupPort;
class WebTabs;

// The window's web tabs and downloads: the tab view's pages, the shared
// download manager and the enclosure command, connected to the window.
class TabsAndDownloads : public DownloadShellPort
{
public:
    struct Hooks
    {
        // The window's notice (growlNotify without article data).
        std::function<void(const QString &title, const QString &description, const QString &name)>
            notify;
        // Opens an http(s) address in the desktop's browser; null: the desktop's own.
        std::function<void(const QUrl &url)> openUrl;
    };

    TabsAndDownloads(QMainWindow *window, QTabWidget *tabview, QWidget *articlesTab, Hooks hooks);
    ~TabsAndDownloads() override;

    WebTabs &webTabs() { return *m_tabs; }
    DownloadManager &downloads();
    EnclosureDownloads &enclosures() { return *m_enclosures; }
    // The sharing services' photo lookups, once they exist.
    void setPhotoLookup(std::shared_ptr<PhotoLookupPort> lookup);
    // Replaces the downloads window's file manager and previewer (the
    // session bus's by default); before the window is first shown.
    void setDownloadDesktop(DownloadWindow::Desktop desktop)
    {
        m_downloadDesktop = std::move(desktop);
    }

    void growlNotify(const QString &title, const QString &description,
                     const QString &name) override;
    // Both make the downloads window on first use and bring it forward; a
    // transfer that begins calls the second.
    void showDownloadsWindow();
    void conditionalShowDownloadsWindow() override { showDownloadsWindow(); }
    DownloadWindow *downloadWindow() const { return m_downloadWindow; }

private:
    QMainWindow *m_window;
    Hooks m_hooks;
    std::unique_ptr<WebTabs> m_tabs;
    std::unique_ptr<EnclosureDownloads> m_enclosures;
    std::optional<DownloadWindow::Desktop> m_downloadDesktop;
    QPointer<DownloadWindow> m_downloadWindow;
};

} // namespace tavik
