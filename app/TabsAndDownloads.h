#pragma once

#include "reading/DownloadShellPort.h"

#include <QUrl>
#include <functional>
#include <memory>

class QMainWindow;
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

    void growlNotify(const QString &title, const QString &description,
                     const QString &name) override;
    void conditionalShowDownloadsWindow() override { }

private:
    Hooks m_hooks;
    std::unique_ptr<WebTabs> m_tabs;
    std::unique_ptr<EnclosureDownloads> m_enclosures;
};

} // namespace tavik
