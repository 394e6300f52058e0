#pragma once

#include "reading/ui/PreviewPolicy.h"

#include <QUrl>
#include <QWebEnginePage>
#include <functional>

namespace tavik {

// The article view's page: it loads only the page the view asks for and
// routes every other navigation (links, form posts, redirects, new-window
// requests) without following it.
class PreviewPage : public QWebEnginePage
{
    Q_OBJECT

public:
    PreviewPage(QWebEngineProfile *profile, QObject *parent = nullptr);

    // Loads the view's page. This load is the only navigation the page
    // accepts: a refresh or a navigation the page starts itself, even to its
    // own address, is refused like any other link, so a page cannot reload
    // itself for ever.
    void loadOwnPage(const QUrl &url);

    // Where routed navigations go.
    std::function<void(const QUrl &)> openLink;
    std::function<void(const QUrl &)> showEnclosures;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    void follow(PreviewPolicy::Route route, const QUrl &url);

    // The load the program started and the engine has not yet asked about.
    QUrl m_awaitedLoad;
};

} // namespace tavik
