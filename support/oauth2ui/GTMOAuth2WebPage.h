#pragma once

#include <QUrl>
#include <QWebEnginePage>
#include <functional>

class QWebEngineProfile;

namespace tavik {

// The sign-in sheet's page: every main-frame navigation is offered to the
// sign-in first, a page's request for a new window never opens one here,
// and a certificate error ends the load (the provider's page must prove
// who it is like every other https peer of the program).
class GTMOAuth2WebPage : public QWebEnginePage
{
    Q_OBJECT

public:
    // True when the navigation must not happen.
    using NavigationFilter = std::function<bool(const QUrl &url)>;
    using NewWindowHandler = std::function<void(const QUrl &url)>;

    GTMOAuth2WebPage(QWebEngineProfile *profile, QObject *parent = nullptr);

    void setNavigationFilter(NavigationFilter filter) { m_navigationFilter = std::move(filter); }
    void setNewWindowHandler(NewWindowHandler handler) { m_newWindowHandler = std::move(handler); }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    NavigationFilter m_navigationFilter;
    NewWindowHandler m_newWindowHandler;
};

} // namespace tavik
