/*
 * A page that accepts only the load its view started through loadOwnPage. It asks PreviewPolicy
 * where every navigation and new-window request goes and hands links to the openLink or
 * showEnclosures callbacks instead of following them.
 */
#include "reading/ui/PreviewPage.h"

#include "reading/ui/PreviewPolicy.h"

#include <QWebEngineNewWindowRequest>

namespace tavik {

PreviewPage::PreviewPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    // Not opening the request in a page refuses the new window.
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest &request) {
                const QUrl url = request.requestedUrl();
                follow(PreviewPolicy::routeNewWindow(url), url);
            });
}

void PreviewPage::loadOwnPage(const QUrl &url)
{
    m_awaitedLoad = url;
    load(url);
}

bool PreviewPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    const PreviewPolicy::Route route = PreviewPolicy::route(
        url, isMainFrame, type == QWebEnginePage::NavigationTypeLinkClicked, m_awaitedLoad);
    if (route == PreviewPolicy::Route::Load) {
        // Cleared once accepted, so a later reload or self-navigation to the same address is
        // refused.
        m_awaitedLoad.clear();
        return true;
    }
    follow(route, url);
    return false;
}

void PreviewPage::follow(PreviewPolicy::Route route, const QUrl &url)
{
    // An unset callback makes its route do nothing; Load and Refuse fall through both branches.
    if (route == PreviewPolicy::Route::OpenLink && openLink)
        openLink(url);
    else if (route == PreviewPolicy::Route::ShowEnclosures && showEnclosures)
        showEnclosures(url);
}

} // namespace tavik
