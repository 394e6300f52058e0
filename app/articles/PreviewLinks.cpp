#include "app/articles/PreviewLinks.h"

#include "reading/ui/PreviewPage.h"
#include "reading/ui/PreviewWebview.h"
#include "reading/ui/tabs/WebContextMenu.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMenu>

namespace tavik {

PreviewLinks::PreviewLinks(PreviewWebview *preview, QLabel *articleauthorlabel, Hooks hooks)
    : QObject(preview)
    , m_preview(preview)
    , m_articleauthorlabel(articleauthorlabel)
    , m_hooks(std::move(hooks))
{
    QWidget *bar = articleauthorlabel->parentWidget();
    m_urllabel = new QLabel(bar);
    m_urllabel->setObjectName(QStringLiteral("urllabel"));
    m_urllabel->setTextFormat(Qt::PlainText);
    m_urllabel->hide();
    if (auto *layout = qobject_cast<QBoxLayout *>(bar ? bar->layout() : nullptr))
        layout->insertWidget(layout->indexOf(articleauthorlabel) + 1, m_urllabel, 1);

    connect(preview->page(), &QWebEnginePage::linkHovered, this,
            &PreviewLinks::mouseDidMoveOverElement);
    // The window's opener stays first; the click check follows it.
    preview->setOpenUrlHandler([this](const QUrl &url) {
        if (m_hooks.openUrlInTab)
            m_hooks.openUrlInTab(url);
        checkForLinkURL(url);
    });
    preview->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(preview, &QWidget::customContextMenuRequested, this, &PreviewLinks::showContextMenu);
}

void PreviewLinks::mouseDidMoveOverElement(const QString &link)
{
    if (link.isEmpty()) {
        m_urllabel->hide();
        m_urllabel->clear();
        if (m_articleauthorlabel)
            m_articleauthorlabel->show();
        return;
    }
    if (link.startsWith(QLatin1String("tvkencl:/")))
        return;
    m_urllabel->setText(link);
    m_urllabel->show();
    if (m_articleauthorlabel)
        m_articleauthorlabel->hide();
}

void PreviewLinks::checkForLinkURL(const QUrl &url)
{
    const ArticlePtr article = m_hooks.selectedArticle ? m_hooks.selectedArticle() : nullptr;
    const QString address = url.toString();
    if (!article || address.isEmpty() || article->linkurl().isEmpty()
        || article->linkurl() != address)
        return;
    if (m_hooks.markItemAsClicked)
        m_hooks.markItemAsClicked(article);
}

QString PreviewLinks::articleLink() const
{
    const ArticlePtr article = m_hooks.selectedArticle ? m_hooks.selectedArticle() : nullptr;
    return article ? article->linkurl() : QString();
}

QMenu *PreviewLinks::contextMenuForElement(QMenu *standard, const QUrl &link, const QUrl &image)
{
    WebContextMenu::Actions actions;
    actions.openInNewTab = m_hooks.openUrlInTab;
    actions.openInDefaultBrowser = m_hooks.openURLInDefaultBrowser;
    actions.openPageInBrowser = [this] {
        if (m_hooks.openURLInDefaultBrowser)
            m_hooks.openURLInDefaultBrowser(QUrl(articleLink()));
    };
    actions.copyPageURLToClipboard
        = [this] { WebContextMenu::copyPageURLToClipboard(articleLink()); };
    // Images of the view's own scheme are cached copies: they have no address
    // a tab or the browser could open.
    const bool webImage
        = image.scheme() == QLatin1String("http") || image.scheme() == QLatin1String("https");
    return WebContextMenu::adapt(standard, m_preview, { link, webImage ? image : QUrl() },
                                 m_hooks.browserName ? m_hooks.browserName() : QString(),
                                 WebContextMenu::View::Preview, actions);
}

void PreviewLinks::showContextMenu(const QPoint &pos)
{
    WebContextMenu::popup(m_preview, pos,
                          [this](QMenu *standard, const QUrl &link, const QUrl &image) {
                              return contextMenuForElement(standard, link, image);
                          });
}

} // namespace tavik
