#pragma once

#include <QString>
#include <QUrl>

namespace tavik {

// The decisions of the web tabs, as data: what a page may load, what goes to
// the desktop, what the address field makes of typed text.
class WebTabPolicy
{
public:
    WebTabPolicy() = delete;

    enum class Navigation {
        Load, // in the tab
        Refuse, // nowhere
        ToDesktop, // handed to the desktop (mail links and the like)
    };

    // A navigation of a tab's page. Local files never load; schemes the tab
    // does not show reach the desktop only from a user's click in the main
    // frame, so that a page cannot launch applications by itself.
    static Navigation navigation(const QUrl &url, bool userClick, bool mainFrame);

    // The address field's text as a URL: "http://" added where the text
    // names neither http nor https; an invalid or empty result is null.
    static QUrl addressFromTypedText(const QString &text);

    // Only these go to the desktop's browser.
    static bool isWebAddress(const QUrl &url);

    // The error page with the description, escaped, in place of its
    // placeholder.
    static QString errorPage(const QString &templateHtml, const QString &description);
};

} // namespace tavik
