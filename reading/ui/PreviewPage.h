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

    // The address of the page being loaded; the only navigation accepted.
    void setOwnPage(const QUrl &url) { m_ownPage = url; }
    QUrl ownPage() const { return m_ownPage; }

    // Where routed navigations go.
    std::function<void(const QUrl &)> openLink;
    std::function<void(const QUrl &)> showEnclosures;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    void follow(PreviewPolicy::Route route, const QUrl &url);

    QUrl m_ownPage;
};

} // namespace tavik
