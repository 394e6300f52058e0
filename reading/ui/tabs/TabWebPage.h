#pragma once

#include <QWebEnginePage>
#include <functional>

namespace tavik {

// The page of a web tab: navigation by WebTabPolicy, Ctrl-clicks and new
// windows to a new tab, certificates checked by the engine (an invalid one
// is refused and the tab shows its error page).
class TabWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit TabWebPage(QWebEngineProfile *profile, QObject *parent = nullptr);

    // Where links for a new tab go.
    void setOpenInNewTab(std::function<void(const QUrl &)> open)
    {
        m_openInNewTab = std::move(open);
    }
    // What hands other schemes to the desktop (QDesktopServices by default).
    void setDesktopOpener(std::function<void(const QUrl &)> open)
    {
        m_desktopOpener = std::move(open);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    std::function<void(const QUrl &)> m_openInNewTab;
    std::function<void(const QUrl &)> m_desktopOpener;
};

} // namespace tavik
