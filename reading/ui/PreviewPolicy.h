#pragma once

#include <QString>
#include <QUrl>

namespace tavik {

// The decisions of the article view as pure functions: what page the scheme
// serves for a rendered article, and where a navigation out of it goes.
class PreviewPolicy
{
public:
    // The Content-Security-Policy of every page: images from the program's
    // scheme and the web, styles from the design and inline, fonts, media
    // from the web, and nothing else (no scripts, frames, objects, forms).
    static QString contentSecurityPolicy();

    // The page as served: the template's doctype when it begins with one
    // (anything before it would put the page in quirks mode), then the
    // policy's meta element, then, for an http or https `baseUrl`, a base
    // element so that relative references resolve against the article's
    // address, then the rest of the page.
    static QString servedPage(const QString &page, const QUrl &baseUrl);

    enum class Route {
        Load, // the page the view itself asked for
        ShowEnclosures, // a "tvkencl://" link: the enclosure menu
        OpenLink, // an http or https link: the window opens it
        Refuse,
    };
    // Where a navigation goes. `awaitedLoad` is the address of the load the
    // view has started and not yet seen begin (empty when none); only that
    // one loads in the view, and only in its main frame. Only a click leaves
    // the page: a feed's refresh, redirect or form never opens anything by
    // itself.
    static Route route(const QUrl &url, bool isMainFrame, bool linkClicked,
                       const QUrl &awaitedLoad);
    // A request for a new window (with scripts off, a click on a link that
    // asks for one): links open as links do, nothing loads.
    static Route routeNewWindow(const QUrl &url);
};

} // namespace tavik
