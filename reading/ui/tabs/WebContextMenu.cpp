/*
 * Rewrites the web engine's standard context menu for web tabs and the article view. adapt walks
 * the engine's items from last to first and removes the engine's link openers, plus its navigation
 * and saving items in the article view, putting its own new-tab and browser openers in their
 * place. Image openers go after the image items, and when no link was clicked, the page items go
 * at the end. popup builds the standard menu for the view's last request, lets the caller's
 * adapter change it and shows the result, which is deleted when it closes.
 */
#include "reading/ui/tabs/WebContextMenu.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QWebEngineContextMenuRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace tavik {

namespace {

QString tr(const char *text)
{
    return QApplication::translate("WebContextMenu", text);
}

using WebAction = QWebEnginePage::WebAction;

// The engine's ways of opening a link elsewhere: a new tab of ours and the
// browser take their place.
constexpr WebAction LinkOpeners[]
    = { QWebEnginePage::OpenLinkInThisWindow, QWebEnginePage::OpenLinkInNewWindow,
        QWebEnginePage::OpenLinkInNewTab, QWebEnginePage::OpenLinkInNewBackgroundTab };
// The article view is not browsed, saved or read as source.
constexpr WebAction PreviewRemoved[] = { QWebEnginePage::Back,
                                         QWebEnginePage::Forward,
                                         QWebEnginePage::Reload,
                                         QWebEnginePage::ReloadAndBypassCache,
                                         QWebEnginePage::Stop,
                                         QWebEnginePage::ViewSource,
                                         QWebEnginePage::SavePage,
                                         QWebEnginePage::DownloadLinkToDisk,
                                         QWebEnginePage::DownloadImageToDisk,
                                         QWebEnginePage::DownloadMediaToDisk,
                                         QWebEnginePage::InspectElement };
// The image items after which the image's own openers go.
constexpr WebAction ImageItems[]
    = { QWebEnginePage::CopyImageToClipboard, QWebEnginePage::CopyImageUrlToClipboard,
        QWebEnginePage::DownloadImageToDisk };

template<std::size_t N>
bool isOneOf(const QAction *action, QWebEnginePage *page, const WebAction (&list)[N])
{
    for (WebAction webAction : list) {
        // An item matches when it is the very QAction the page gives for one of the listed web
        // actions.
        if (page->action(webAction) == action)
            return true;
    }
    return false;
}

// "Open … in New Tab" and "Open … in <browser>" for one address, before
// `before` (at the end when null).
void insertOpeners(QMenu *menu, QAction *before, const QString &newTab, const QString &inBrowser,
                   const QUrl &url, const WebContextMenu::Actions &actions)
{
    auto *tab = new QAction(newTab, menu);
    // Each action copies its callback and address into its lambda, so it stays usable after the
    // Actions passed in are gone; an empty callback makes the item do nothing.
    QObject::connect(tab, &QAction::triggered, menu, [open = actions.openInNewTab, url] {
        if (open)
            open(url);
    });
    auto *browser = new QAction(inBrowser, menu);
    QObject::connect(browser, &QAction::triggered, menu,
                     [open = actions.openInDefaultBrowser, url] {
                         if (open)
                             open(url);
                     });
    // Both items go before the same anchor in this order, so New Tab ends up above the browser
    // item.
    menu->insertAction(before, tab);
    menu->insertAction(before, browser);
}

} // namespace

QString WebContextMenu::browserTitle(const QString &browserName)
{
    return browserName.isEmpty() ? tr("External Browser") : browserName;
}

bool WebContextMenu::isEnclosureLink(const QUrl &url)
{
    // The whole address text is compared, so only the scheme prefix decides.
    return url.toString().startsWith(QLatin1String("tvkencl:"));
}

QMenu *WebContextMenu::adapt(QMenu *standard, QWebEngineView *view, const Element &element,
                             const QString &browserName, View kind, const Actions &actions)
{
    if (!standard)
        return nullptr;
    // Enclosure links in the article view get no menu at all, and the caller deletes the standard
    // menu.
    if (kind == View::Preview && isEnclosureLink(element.linkUrl))
        return nullptr;
    QWebEnginePage *page = view->page();
    const QString browser = browserTitle(browserName);
    // An empty or invalid link counts as no link, which also decides whether the page items are
    // added at the end.
    const bool hasLink = element.linkUrl.isValid() && !element.linkUrl.isEmpty();

    // From the last item to the first, so that insertions do not move what
    // is still to be looked at.
    const QList<QAction *> items = standard->actions();
    bool linkOpenersPlaced = false;
    QAction *imageAnchor = nullptr;
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        QAction *item = items.at(i);
        if (kind == View::Preview && isOneOf(item, page, PreviewRemoved)) {
            standard->removeAction(item);
            continue;
        }
        if (isOneOf(item, page, LinkOpeners)) {
            // Only the first opener met, which is the lowest in the menu because the walk runs
            // backwards, gets the pair in its place; every engine opener is removed.
            if (hasLink && !linkOpenersPlaced) {
                insertOpeners(standard, item, tr("Open Link in New Tab"),
                              tr("Open Link in %1").arg(browser), element.linkUrl, actions);
                linkOpenersPlaced = true;
            }
            standard->removeAction(item);
            continue;
        }
        // Only the text changes; the engine's copy action itself is kept.
        if (item == page->action(QWebEnginePage::CopyLinkToClipboard))
            item->setText(tr("Copy Link to Clipboard"));
        // Because the walk runs backwards, the first image item met is the last one in the menu.
        if (!imageAnchor && isOneOf(item, page, ImageItems))
            imageAnchor = item;
    }
    // The engine may offer no opener of its own: the link's openers go first.
    if (hasLink && !linkOpenersPlaced)
        insertOpeners(standard, standard->actions().value(0), tr("Open Link in New Tab"),
                      tr("Open Link in %1").arg(browser), element.linkUrl, actions);
    if (element.imageUrl.isValid() && !element.imageUrl.isEmpty()) {
        const QList<QAction *> now = standard->actions();
        // The image openers go right after the anchor. value() gives null past the end, and
        // insertAction with a null anchor appends, so they land at the end when the anchor is the
        // last item or there is no anchor at all.
        const qsizetype anchor = imageAnchor ? now.indexOf(imageAnchor) : -1;
        QAction *before = anchor >= 0 ? now.value(anchor + 1) : nullptr;
        insertOpeners(standard, before, tr("Open Image in New Tab"),
                      tr("Open Image in %1").arg(browser), element.imageUrl, actions);
    }
    if (!hasLink) {
        standard->addSeparator();
        QAction *open = standard->addAction(tr("Open Page in %1").arg(browser));
        QObject::connect(open, &QAction::triggered, standard, [open = actions.openPageInBrowser] {
            if (open)
                open();
        });
        QAction *copy = standard->addAction(tr("Copy Page Link to Clipboard"));
        QObject::connect(copy, &QAction::triggered, standard,
                         [copy = actions.copyPageURLToClipboard] {
                             if (copy)
                                 copy();
                         });
    }
    return standard;
}

void WebContextMenu::popup(QWebEngineView *view, const QPoint &pos, const Adapter &adaptFor)
{
    const QWebEngineContextMenuRequest *request = view->lastContextMenuRequest();
    // Without a pending request there is nothing to build a menu for.
    if (!request)
        return;
    // Only an image's media address becomes the image; video and audio addresses are dropped.
    const QUrl image = request->mediaType() == QWebEngineContextMenuRequest::MediaTypeImage
        ? request->mediaUrl()
        : QUrl();
    QMenu *standard = view->createStandardContextMenu();
    QMenu *menu = adaptFor(standard, request->linkUrl(), image);
    if (!menu) {
        delete standard;
        return;
    }
    // The menu returned, which adapt makes the standard menu itself, is deleted once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(view->mapToGlobal(pos));
}

void WebContextMenu::copyPageURLToClipboard(const QString &address)
{
    const QUrl url(address);
    if (address.isEmpty() || !url.isValid())
        return;
    auto *data = new QMimeData;
    data->setUrls({ url });
    // The text form is the encoded address, so percent-escapes are kept when it is pasted as text.
    data->setText(QString::fromUtf8(url.toEncoded()));
    // The clipboard takes ownership of the mime data.
    QApplication::clipboard()->setMimeData(data);
}

} // namespace tavik
