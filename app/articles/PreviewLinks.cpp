/*
 * Connects the article preview to the window's hooks. The constructor adds a hidden address label
 * beside the author label, routes hovered links to mouseDidMoveOverElement, and passes opened
 * links to openUrlInTab and then checkForLinkURL. It also accepts dropped articles and replaces
 * the engine's context menu with contextMenuForElement. For a cached image the menu swaps the
 * local address for the remote one from m_locallyCachedImages; setLocallyCachedImages fills that
 * map with the same fully encoded keys the lookup uses. Every hook is optional, and each call
 * checks for an empty function before using it.
 */
#include "app/articles/PreviewLinks.h"

#include "app/sidebar/SidebarDragDrop.h"
#include "reading/ui/PreviewPage.h"
#include "reading/ui/PreviewWebview.h"
#include "reading/ui/tabs/WebContextMenu.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMenu>

namespace tavik {

namespace {

// The engine's "copy image address" would copy the cached copy's local
// address: the item copies the remote one instead (none: the item goes).
void copyRemoteImageAddress(QMenu *menu, QAction *engineItem, const QUrl &remote)
{
    // Nothing changes when the engine gave no item or the menu lacks it.
    if (!engineItem || !menu->actions().contains(engineItem))
        return;
    // Without a remote address the engine's item is only removed, and no copy item replaces it.
    if (!remote.isEmpty()) {
        auto *copy = new QAction(engineItem->text(), menu);
        copy->setObjectName(QStringLiteral("copyRemoteImageAddress"));
        QObject::connect(copy, &QAction::triggered, menu,
                         [remote] { WebContextMenu::copyPageURLToClipboard(remote.toString()); });
        // Inserted before the engine's item, so removing that item leaves the copy in its place.
        menu->insertAction(engineItem, copy);
    }
    menu->removeAction(engineItem);
}

} // namespace

PreviewLinks::PreviewLinks(PreviewWebview *preview, QLabel *articleauthorlabel, Hooks hooks)
    : QObject(preview)
    , m_preview(preview)
    , m_articleauthorlabel(articleauthorlabel)
    , m_hooks(std::move(hooks))
{
    // The label sits beside the author label with stretch 1 only when the bar uses a box layout.
    // Otherwise it is just a hidden child of the bar.
    QWidget *bar = articleauthorlabel->parentWidget();
    m_urllabel = new QLabel(bar);
    m_urllabel->setObjectName(QStringLiteral("urllabel"));
    m_urllabel->setTextFormat(Qt::PlainText);
    m_urllabel->hide();
    if (auto *layout = qobject_cast<QBoxLayout *>(bar ? bar->layout() : nullptr))
        layout->insertWidget(layout->indexOf(articleauthorlabel) + 1, m_urllabel, 1);

    // The engine sends an empty link when the pointer leaves a link, which restores the author
    // line.
    connect(preview->page(), &QWebEnginePage::linkHovered, this,
            &PreviewLinks::mouseDidMoveOverElement);
    // The window's opener stays first; the click check follows it.
    preview->setOpenUrlHandler([this](const QUrl &url) {
        if (m_hooks.openUrlInTab)
            m_hooks.openUrlInTab(url);
        // Runs after the opener, so a click on the article's own link both opens it and marks it.
        checkForLinkURL(url);
    });
    preview->setArticleDrop(SidebarDragDrop::ArticleMimeType,
                            [this](const QByteArray &archived) { articleDropped(archived); });
    // A custom policy stops the engine's own menu and routes the request to showContextMenu.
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
    // Links of this scheme leave the label exactly as it was, neither shown nor hidden.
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
    // Only an exact string match counts. An address that differs only by a trailing slash does not
    // mark the article.
    if (!article || address.isEmpty() || article->linkurl().isEmpty()
        || article->linkurl() != address)
        return;
    if (m_hooks.markItemAsClicked)
        m_hooks.markItemAsClicked(article);
}

QString PreviewLinks::articleLink() const
{
    const ArticlePtr article = m_hooks.selectedArticle ? m_hooks.selectedArticle() : nullptr;
    // Empty when nothing is selected, so the page actions then get an empty address.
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
    // Images of the view's own scheme are cached copies: a tab or the
    // browser opens the remote address they stand for, and there is none
    // for any other local address.
    const auto isWeb = [](const QUrl &url) {
        return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    };
    // A non-web image found in the map becomes its remote web address. One not found yields an
    // empty value, is not web, and is cleared. A web image passes unchanged, and an empty one
    // stays empty.
    QUrl shownImage = image;
    const bool cached = !image.isEmpty() && !isWeb(image);
    // Looked up by its fully encoded form, the same form the map's keys use.
    if (cached)
        shownImage = QUrl(m_locallyCachedImages.value(image.toString(QUrl::FullyEncoded)));
    if (!isWeb(shownImage))
        shownImage = QUrl();
    QMenu *menu = WebContextMenu::adapt(standard, m_preview, { link, shownImage },
                                        m_hooks.browserName ? m_hooks.browserName() : QString(),
                                        WebContextMenu::View::Preview, actions);
    // Only cached images lose the engine's copy item, which would otherwise copy the local
    // address.
    if (menu && cached && m_preview)
        copyRemoteImageAddress(
            menu, m_preview->page()->action(QWebEnginePage::CopyImageUrlToClipboard), shownImage);
    return menu;
}

void PreviewLinks::setLocallyCachedImages(const QMap<QString, QString> &images)
{
    // Each call replaces the whole map.
    m_locallyCachedImages.clear();
    for (auto entry = images.begin(); entry != images.end(); ++entry)
        m_locallyCachedImages.insert(QUrl(entry.key()).toString(QUrl::FullyEncoded), entry.value());
}

void PreviewLinks::articleDropped(const QByteArray &archivedArticle)
{
    const ArticlePtr article = SidebarDragDrop::draggedArticle(archivedArticle);
    // An undecodable drop, an article without a link, or a missing tab hook is ignored.
    if (!article || article->linkurl().isEmpty() || !m_hooks.openUrlInTab)
        return;
    m_hooks.openUrlInTab(QUrl(article->linkurl()));
}

void PreviewLinks::showContextMenu(const QPoint &pos)
{
    // popup builds the engine's standard menu and asks this object to adapt it.
    WebContextMenu::popup(m_preview, pos,
                          [this](QMenu *standard, const QUrl &link, const QUrl &image) {
                              return contextMenuForElement(standard, link, image);
                          });
}

} // namespace tavik
