/*
 * Turns the window's optional hooks into the SharingHost interface. Each override calls its hook
 * when one is set, and otherwise does nothing, returns false or falls back to the desktop.
 * sendToContext gathers the shown web tab, the clicked and selected articles and the selected text
 * into one value. The clicked article is whatever setClickedArticle last stored.
 */
#include "app/windowsharing/SharingHostAdapter.h"

#include <QDesktopServices>
#include <QWidget>

namespace tavik {

SharingHostAdapter::SharingHostAdapter(Window window)
    : m_window(std::move(window))
{ }

SendToContext SharingHostAdapter::sendToContext()
{
    SendToContext context;
    // When a web tab is shown, the context is marked as not on the Articles tab and takes the
    // tab's fields. Otherwise those fields keep their defaults.
    if (const std::optional<WebTab> tab = selectedWebTab()) {
        context.articlesTabSelected = false;
        context.tabUrl = tab->url;
        context.tabLabel = tab->label;
        context.tabHasModel = tab->hasModel;
        context.tabHasController = tab->hasController;
    }
    context.clickedArticle = m_clicked;
    if (m_window.selectedArticle)
        context.selectedArticle = m_window.selectedArticle();
    const QString selection = m_window.currentSelection ? m_window.currentSelection() : QString();
    // A null selection becomes an empty string, so readers never see null.
    context.currentSelection = selection.isNull() ? QStringLiteral("") : selection;
    return context;
}

std::optional<SharingHostAdapter::WebTab> SharingHostAdapter::selectedWebTab() const
{
    // Without the hook no web tab is reported.
    return m_window.selectedWebTab ? m_window.selectedWebTab() : std::nullopt;
}

void SharingHostAdapter::openUrlInTab(const QString &url)
{
    if (m_window.openUrlInTab)
        m_window.openUrlInTab(QUrl(url));
}

void SharingHostAdapter::openURLInDefaultBrowser(const QString &url)
{
    if (m_window.openURLInDefaultBrowser)
        m_window.openURLInDefaultBrowser(QUrl(url));
}

void SharingHostAdapter::openMailLink(const QString &mailto)
{
    // Built by the mail action itself, never taken from a feed; nothing but
    // a mail link goes this way.
    const QUrl url(mailto);
    // Any link whose scheme is not mailto is dropped here.
    if (url.scheme() != QLatin1String("mailto"))
        return;
    // The window is brought forward and activated before the link is handed on.
    if (m_window.window) {
        m_window.window->raise();
        m_window.window->activateWindow();
    }
    // The hook is used when set; otherwise the link goes to the desktop's handler.
    if (m_window.openMail)
        m_window.openMail(url);
    else
        QDesktopServices::openUrl(url);
}

bool SharingHostAdapter::showWithNotification()
{
    // Returns false when the hook is missing.
    return m_window.showWithNotification && m_window.showWithNotification();
}

void SharingHostAdapter::growlNotify(const QByteArray &context, const QString &title,
                                     const QString &description, const QString &name, int sequence)
{
    if (m_window.growlNotify)
        m_window.growlNotify(context, title, description, name, sequence);
}

} // namespace tavik
