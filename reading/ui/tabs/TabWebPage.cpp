/*
 * Decides what a web tab's page may load. Ctrl-clicked links and pages the engine would open as
 * new windows go to the new-tab callback, and every other navigation is sorted by WebTabPolicy
 * into loading here, handing to the desktop, or refusing. A window request gets a throwaway page
 * that catches its first navigation, forwards it and then deletes itself.
 */
#include "reading/ui/tabs/TabWebPage.h"

#include "reading/ui/tabs/WebTabPolicy.h"

#include <QDesktopServices>
#include <QGuiApplication>

namespace tavik {

namespace {

// A page asked for a window: the window never opens, its first address goes
// to a tab of ours and the stand-in page goes away.
class NewWindowCatcher : public QWebEnginePage
{
public:
    NewWindowCatcher(QWebEngineProfile *profile, std::function<void(const QUrl &)> open)
        : QWebEnginePage(profile)
        , m_open(std::move(open))
    { }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        if (!m_done) {
            m_done = true;
            if (m_open && WebTabPolicy::isWebAddress(url))
                m_open(url);
            // Only the first request is forwarded, and deleteLater lets the engine finish this
            // call before the page goes; any later request is refused.
            deleteLater();
        }
        return false;
    }

private:
    std::function<void(const QUrl &)> m_open;
    bool m_done = false;
};

} // namespace

TabWebPage::TabWebPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{ }

bool TabWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    const bool userClick = type == NavigationTypeLinkClicked;
    // With Ctrl held during a link click, the link leaves this tab and the page stays where it is.
    if (userClick && (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)) {
        if (m_openInNewTab && WebTabPolicy::isWebAddress(url))
            m_openInNewTab(url);
        return false;
    }
    switch (WebTabPolicy::navigation(url, userClick, isMainFrame)) {
    case WebTabPolicy::Navigation::Load:
        return true;
    case WebTabPolicy::Navigation::ToDesktop:
        if (m_desktopOpener)
            m_desktopOpener(url);
        else
            QDesktopServices::openUrl(url);
        return false;
    case WebTabPolicy::Navigation::Refuse:
        break;
    }
    return false;
}

QWebEnginePage *TabWebPage::createWindow(WebWindowType)
{
    return new NewWindowCatcher(profile(), m_openInNewTab);
}

} // namespace tavik
