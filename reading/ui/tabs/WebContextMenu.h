#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QMenu;
class QPoint;
class QWebEngineView;

namespace tavik {

// The context menu of a web tab and of the article view: the engine's own
// items, with links and images opening in a new tab or the desktop's
// browser, and for a click beside any link the page's address to open or
// copy. The article view drops the engine's navigation and saving items,
// and an enclosure link gets no menu at all.
class WebContextMenu
{
public:
    // What the click was on.
    struct Element
    {
        QUrl linkUrl;
        // An image's address, when the click was on an image.
        QUrl imageUrl;
    };

    struct Actions
    {
        std::function<void(const QUrl &)> openInNewTab;
        std::function<void(const QUrl &)> openInDefaultBrowser;
        std::function<void()> openPageInBrowser;
        std::function<void()> copyPageURLToClipboard;
    };

    enum class View { Tab, Preview };

    // The browser's display name for the menu texts; "External Browser"
    // without one.
    static QString browserTitle(const QString &browserName);

    // Changes the engine's standard menu in place. A null answer: no menu
    // (the menu passed in is left to the caller).
    static QMenu *adapt(QMenu *standard, QWebEngineView *view, const Element &element,
                        const QString &browserName, View kind, const Actions &actions);

    // Pops up the view's menu for its last context-menu request at `pos`,
    // as `adaptFor` makes it of the engine's standard menu and the element
    // clicked; nothing when it answers null.
    using Adapter = std::function<QMenu *(QMenu *standard, const QUrl &link, const QUrl &image)>;
    static void popup(QWebEngineView *view, const QPoint &pos, const Adapter &adaptFor);

    // A link of the article view's enclosure menu ("tvkencl:").
    static bool isEnclosureLink(const QUrl &url);

    // Puts the address on the clipboard as text and as a link, when it
    // parses as one.
    static void copyPageURLToClipboard(const QString &address);
};

} // namespace tavik
