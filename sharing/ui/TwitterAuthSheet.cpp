/*
 * Shows the authorization page in a web view inside a window-modal dialog, using a web profile of
 * its own, and reports the URL after each finished load to the loadFinished callback. Requests to
 * open a new window go to openExternally, but only for http and https URLs. Cancel ends the dialog
 * with code 0.
 */
#include "sharing/ui/TwitterAuthSheet.h"

#include "support/oauth2ui/GTMOAuth2WebPage.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace tavik {

TwitterAuthSheet::TwitterAuthSheet(QWidget *window, LoadFinished loadFinished,
                                   OpenExternally openExternally)
    : QDialog(window)
    // No storage name: off the record, nothing kept after the sheet.
    , m_profile(new QWebEngineProfile(this))
    , m_view(new QWebEngineView(this))
{
    setObjectName(QStringLiteral("twitAuthSheet"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Authorize Tavik"));
    resize(800, 600);
    // The page is created on the sheet's own profile, so its cookies and storage are separate from
    // any other web view's.
    auto *page = new GTMOAuth2WebPage(m_profile, m_view);
    page->setNewWindowHandler([openExternally](const QUrl &url) {
        const QString scheme = url.scheme().toLower();
        // The scheme is lowercased first, so "HTTPS" passes just as "https" does; other schemes,
        // or an empty openExternally, are dropped.
        if (openExternally && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
            openExternally(url);
    });
    m_view->setPage(page);
    m_view->setObjectName(QStringLiteral("twitAuthWebView"));
    // The success flag is ignored, so a failed load also reports the view's current URL.
    connect(m_view, &QWebEngineView::loadFinished, this, [this, loadFinished](bool) {
        if (loadFinished)
            loadFinished(m_view->url());
    });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(0); });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_view);
    layout->addWidget(buttons);
}

TwitterAuthSheet::~TwitterAuthSheet()
{
    // The page must go before its profile.
    delete m_view;
}

void TwitterAuthSheet::load(const QUrl &url)
{
    m_view->load(url);
}

} // namespace tavik
