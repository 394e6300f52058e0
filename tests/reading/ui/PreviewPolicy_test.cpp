/*
 * Checks the pure rules of PreviewPolicy with table-driven cases: the exact content security
 * policy text, where servedPage puts the policy meta tag and an optional base element, and which
 * route a URL gets. The route depends on three things: whether the URL is the view's own page,
 * whether the load is in the main frame, and whether the user clicked. Each case carries a trace
 * label, so a failure names the case.
 */
#include "reading/ui/PreviewPolicy.h"

#include <gtest/gtest.h>

using namespace tavik;
using Route = PreviewPolicy::Route;

namespace {

// The same policy as in the next test, as servedPage writes it inside an HTML attribute: each
// single quote appears as &#39;. Any change to the policy must change both texts.
const QString Meta = QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"")
    + QStringLiteral("default-src &#39;none&#39;; img-src tvkpreview: http: https: data:; ")
    + QStringLiteral("style-src tvkpreview: &#39;unsafe-inline&#39;; font-src tvkpreview: http: ")
    + QStringLiteral("https:; media-src http: https:\">");

} // namespace

TEST(PreviewPolicy, thePolicyAllowsNoScriptsFramesOrObjects)
{
    EXPECT_EQ(PreviewPolicy::contentSecurityPolicy(),
              "default-src 'none'; img-src tvkpreview: http: https: data:; "
              "style-src tvkpreview: 'unsafe-inline'; font-src tvkpreview: http: https:; "
              "media-src http: https:");
}

TEST(PreviewPolicy, thePolicyAndBaseFollowTheDoctypeAndPrecedeEverythingElse)
{
    struct Case
    {
        const char *name;
        QString page;
        QUrl base;
        QString expected;
    };
    // The meta tag goes right after a leading doctype, in any letter case and after leading white
    // space, and otherwise first. A base element follows it only for http and https addresses,
    // with a double quote percent-encoded as %22. A doctype later in the page is left in place,
    // and an empty page becomes only the meta tag.
    const Case cases[] = {
        { "doctype kept first", "<!DOCTYPE html>\n<html><body>x</body></html>",
          QUrl("http://example.com/a/"),
          "<!DOCTYPE html>" + Meta
              + "<base href=\"http://example.com/a/\">\n<html><body>x</body></html>" },
        { "doctype in any case, after white space", "\n  <!doctype HTML><p>x", QUrl(),
          "\n  <!doctype HTML>" + Meta + "<p>x" },
        { "no doctype", "<html><p>x", QUrl("https://example.com/"),
          Meta + "<base href=\"https://example.com/\"><html><p>x" },
        { "a doctype later in the page is not one", "<p>x<!DOCTYPE html>", QUrl(),
          Meta + "<p>x<!DOCTYPE html>" },
        { "local base ignored", "<p>x", QUrl("file:///etc/"), Meta + "<p>x" },
        { "script base ignored", "<p>x", QUrl("javascript:alert(1)"), Meta + "<p>x" },
        { "base attribute-escaped", "<p>x", QUrl("http://example.com/a\"b"),
          Meta + "<base href=\"http://example.com/a%22b\"><p>x" },
        { "empty page", "", QUrl(), Meta },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PreviewPolicy::servedPage(c.page, c.base), c.expected);
    }
}

TEST(PreviewPolicy, onlyTheOwnPageLoadsAndOnlyClickedLinksLeaveIt)
{
    // The address of the page the view shows now; route compares each URL against it.
    const QUrl own("tvkpreview://local/page/7");
    struct Case
    {
        const char *url;
        bool mainFrame;
        bool clicked;
        Route expected;
    };
    // The own page loads only in the main frame, and other preview pages are refused even when
    // clicked. A web link with a host, or the enclosure address, gives a route only when clicked
    // in the main frame; scheme case does not matter. Every other scheme is refused.
    const Case cases[] = {
        { "tvkpreview://local/page/7", true, false, Route::Load },
        { "tvkpreview://local/page/7", false, false, Route::Refuse },
        { "tvkpreview://local/page/6", true, false, Route::Refuse },
        { "tvkpreview://local/page/6", true, true, Route::Refuse },
        { "http://example.com/a", true, true, Route::OpenLink },
        { "HTTPS://example.com/a", true, true, Route::OpenLink },
        // A refresh, redirect or form that was not a click opens nothing.
        { "http://example.com/a", true, false, Route::Refuse },
        { "http://example.com/a", false, true, Route::Refuse },
        { "http:/no-host", true, true, Route::Refuse },
        { "tvkencl://attachments", true, true, Route::ShowEnclosures },
        { "TVKENCL://attachments", true, true, Route::ShowEnclosures },
        { "tvkencl://attachments", true, false, Route::Refuse },
        { "file:///etc/passwd", true, true, Route::Refuse },
        { "javascript:alert(1)", true, true, Route::Refuse },
        { "mailto:someone@example.com", true, true, Route::Refuse },
        { "ftp://example.com/f", true, true, Route::Refuse },
        { "data:text/html,<p>x", true, true, Route::Refuse },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.url << (c.mainFrame ? " main" : " frame")
                                        << (c.clicked ? " clicked" : ""));
        EXPECT_EQ(PreviewPolicy::route(QUrl(c.url), c.mainFrame, c.clicked, own), c.expected);
    }
    // Before any page, nothing loads.
    EXPECT_EQ(PreviewPolicy::route(own, true, false, QUrl()), Route::Refuse);

    // A new-window request has no frame or click flags: web links and the enclosure address pass,
    // and the own page and local files are refused.
    EXPECT_EQ(PreviewPolicy::routeNewWindow(QUrl("https://example.com/")), Route::OpenLink);
    EXPECT_EQ(PreviewPolicy::routeNewWindow(QUrl("tvkencl://attachments")), Route::ShowEnclosures);
    EXPECT_EQ(PreviewPolicy::routeNewWindow(QUrl("file:///etc/passwd")), Route::Refuse);
    EXPECT_EQ(PreviewPolicy::routeNewWindow(own), Route::Refuse);
}
