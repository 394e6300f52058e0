/*
 * Runs a real, shown PreviewWebview and checks through PreviewDriver what its served page does.
 * The tests cover: the rendered article with its design, which image addresses are served, that
 * script, handlers and refreshes in an article do nothing, that clicks go to handlers instead of
 * navigating, and how text size steps are counted and stored. Each test gets a fresh view whose
 * open-URL and enclosure handlers only record their calls in `opened` and `enclosureMenus`, and
 * the tests assert on those.
 */
#include "data/images/CacheImgOperation.h"
#include "platform/UserDefaults.h"
#include "reading/ArticleRenderer.h"
#include "reading/DesignLookup.h"
#include "reading/PreviewAddresses.h"
#include "reading/ui/PreviewPage.h"
#include "tests/reading/ui/PreviewDriver.h"
#include "tools/SamplePng.h"
#include "tools/TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <gtest/gtest.h>

using namespace tavik;
using tavik::test::PreviewDriver;
using tavik::test::spinFor;
using tavik::test::spinUntil;

namespace {

// The page the window shows for an article: the default design, rendered.
ArticleRenderer::Page render(const Article &article, PreviewWebview &view)
{
    // The view is pointed at the design's folder before the page is rendered and loaded; the empty
    // braces pass no image-cache callbacks.
    const DesignLookup::Design design = DesignLookup::findFromDefaults();
    view.setDesignDirectory(design.directory);
    return ArticleRenderer::render(article, DesignLookup::readTemplate(design.templatePath),
                                   ArticleRenderer::Settings::fromDefaults(), {});
}

ArticlePtr sampleArticle(const QString &title, const QString &content)
{
    ArticlePtr article = Article::create();
    article->setTitle(title);
    article->setContent(content);
    article->setFeed(QStringLiteral("A feed"));
    return article;
}

// Creates the parent folders first; returns false when the file cannot be opened or fewer bytes
// are written than given.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class Preview : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fixed, shown size gives the page a layout, so the driver's click coordinates land on
        // the element.
        view = std::make_unique<PreviewWebview>();
        view->resize(700, 500);
        view->show();
        view->setOpenUrlHandler([this](const QUrl &url) { opened.append(url); });
        view->setShowEnclosuresHandler([this] { ++enclosureMenus; });
        driver = std::make_unique<PreviewDriver>(*view);
    }
    void TearDown() override
    {
        // The driver holds a reference to the view, so it is destroyed first.
        driver.reset();
        view.reset();
    }

    // Renders the article with the default design and waits for a load that finishes successfully.
    bool show(const ArticlePtr &article)
    {
        const ArticleRenderer::Page page = render(*article, *view);
        return driver->loadAndWait([&] { view->loadPreviewPage(page.html, QUrl(page.baseUrl)); });
    }

    // A bare document with no base address, so relative addresses in the body have nothing to
    // resolve against.
    bool showHtml(const QString &body)
    {
        return driver->loadAndWait([&] {
            view->loadPreviewPage("<!DOCTYPE html><html><body>" + body + "</body></html>", {});
        });
    }

    QString title() { return driver->evaluate("document.title").toString(); }

    std::unique_ptr<PreviewWebview> view;
    std::unique_ptr<PreviewDriver> driver;
    QList<QUrl> opened;
    int enclosureMenus = 0;
};

TEST_F(Preview, servesTheRenderedArticleWithItsDesign)
{
    // The ampersand and less-than sign in the title must come out escaped in the served HTML.
    ASSERT_TRUE(show(sampleArticle("Tom & Jerry <3", "<p id=\"b\">The body of the article</p>")));
    EXPECT_EQ(view->url(), QUrl(PreviewAddresses::page(1)));
    const QString html = driver->html();
    EXPECT_TRUE(html.contains("Tom &amp; Jerry &lt;3")) << html.toStdString();
    EXPECT_TRUE(html.contains("The body of the article"));
    EXPECT_TRUE(html.contains("Content-Security-Policy"));
    // The design's style sheet came from the scheme.
    EXPECT_EQ(driver->evaluate("getComputedStyle(document.body).paddingTop").toString(), "18px");
    EXPECT_FALSE(view->previewContent().isEmpty());

    // The same page again loads nothing; another page has an address of its own.
    const QString shown = view->previewContent();
    // Loading the content already shown must not navigate; the 200 ms give any such load time to
    // appear before the address is compared.
    view->loadPreviewPage(shown, {});
    spinFor(200);
    EXPECT_EQ(view->url(), QUrl(PreviewAddresses::page(1)));
    // A different page gets the next numbered address, page 2 after page 1.
    ASSERT_TRUE(show(sampleArticle("Second", "<p>Another body</p>")));
    EXPECT_EQ(view->url(), QUrl(PreviewAddresses::page(2)));
    EXPECT_TRUE(driver->html().contains("Another body"));
}

TEST_F(Preview, servesCachedImagesButNothingElseOfTheDisk)
{
    // Cache files are named by a hash of their URL. The test writes a real PNG, a page posing as a
    // cached image, and a PNG outside the cache. It also requests a design address whose escaped
    // ../images/ path points into the image folder.
    const QString folder = CacheImgOperation::imageCacheFolder();
    const QString pngHash = CacheImgOperation::generateHashForString("http://example.com/a.png");
    const QString pageHash = CacheImgOperation::generateHashForString("http://example.com/b.png");
    ASSERT_TRUE(writeFile(folder + "/" + pngHash, samplePng(3)));
    // A "cached image" that is a page is not served.
    ASSERT_TRUE(writeFile(folder + "/" + pageHash, "<html><body>not an image</body></html>"));
    const QString local = QDir(tavik::test::testHome()).filePath("local.png");
    ASSERT_TRUE(writeFile(local, samplePng(4)));

    ASSERT_TRUE(showHtml(
        QStringLiteral("<img id=\"cached\" src=\"%1\"><img id=\"page\" src=\"%2\">"
                       "<img id=\"file\" src=\"%3\"><img id=\"design\" src=\"%4\">")
            .arg(PreviewAddresses::cachedImage(pngHash), PreviewAddresses::cachedImage(pageHash),
                 QUrl::fromLocalFile(local).toString(),
                 "tvkpreview://local/design/..%2Fimages%2F" + pngHash)));
    // The served image is awaited first, so the extra 300 ms make sure the refused ones failed
    // rather than loaded slowly.
    ASSERT_TRUE(spinUntil([&] { return driver->imageShows("cached"); }));
    spinFor(300);
    EXPECT_FALSE(driver->imageShows("page"));
    EXPECT_FALSE(driver->imageShows("file"));
    EXPECT_FALSE(driver->imageShows("design"));
}

// A stored article written to attack the reader.
TEST_F(Preview, aHostileArticleRunsNothingAndReachesNoLocalFile)
{
    // A local server serves the one web image. The article's body tries an inline script, an
    // onerror handler, a local file image, a web image and a javascript: link; each of these would
    // change the title or navigate if it ran.
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    server.route("GET", "/pic.png", TestHttpResponse::text(200, samplePng(1), "image/png"));
    const QString local = QDir(tavik::test::testHome()).filePath("secret.png");
    ASSERT_TRUE(writeFile(local, samplePng(2)));

    ArticlePtr article = sampleArticle(
        "Hostile",
        QStringLiteral(
            "<script>document.title = 'script ran';</script>"
            "<p id=\"text\">Hostile body</p>"
            "<img id=\"broken\" src=\"missing.png\" onerror=\"document.title = 'handler ran'\">"
            "<img id=\"file\" src=\"%1\">"
            "<img id=\"web\" src=\"%2\">"
            "<a id=\"link\" href=\"javascript:document.title = 'link ran'\" "
            "style=\"display:block; width:300px; height:40px\">Click me</a>")
            .arg(QUrl::fromLocalFile(local).toString(), server.url("/pic.png").toString()));
    // The content base address makes missing.png resolve under /articles/, which the request check
    // below observes.
    article->setContentBaseUrl(server.url("/articles/").toString());
    ASSERT_TRUE(show(article));

    // Seeing the web image and the missing.png request shows that the page did load its images, so
    // the empty title then means no script or handler ran.
    ASSERT_TRUE(spinUntil([&] { return driver->imageShows("web"); }));
    // The relative image resolved against the article's address.
    ASSERT_TRUE(spinUntil([&] { return !server.requestsTo("/articles/missing.png").isEmpty(); }));
    spinFor(300);
    EXPECT_FALSE(driver->imageShows("file"));
    EXPECT_EQ(title(), QString());

    const QUrl shown = view->url();
    // Clicking the javascript: link must leave the address, title and text unchanged and call
    // neither handler.
    ASSERT_TRUE(driver->click("link"));
    spinFor(500);
    EXPECT_EQ(view->url(), shown);
    EXPECT_EQ(title(), QString());
    EXPECT_EQ(driver->evaluate("document.getElementById('text').textContent").toString(),
              "Hostile body");
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(enclosureMenus, 0);
}

// A page that asks to be refreshed would load itself (and fetch its images)
// again and again; only the loads the view starts may load its page.
TEST_F(Preview, aPageThatRefreshesItselfLoadsOnce)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    server.route("GET", "/pic.png", TestHttpResponse::text(200, samplePng(1), "image/png"));
    // A refused refresh starts and fails; only a load that ends well showed
    // the page again.
    int loads = 0;
    // Only successful finishes count, because a refused refresh starts a load that then fails.
    QObject::connect(view.get(), &QWebEngineView::loadFinished, view.get(), [&](bool ok) {
        if (ok)
            ++loads;
    });
    // Both refresh forms are tried: a bare delay, and a delay with an empty url, which names the
    // same page.
    for (const char *refresh : { "0", "0;url=" }) {
        SCOPED_TRACE(refresh);
        loads = 0;
        // The server lives across both rounds, so fetches are counted from this round's start.
        const int fetchesBefore = server.requestsTo("/pic.png").size();
        ASSERT_TRUE(showHtml(QStringLiteral("<meta http-equiv=\"refresh\" content=\"%1\">"
                                            "<p id=\"text\">Refreshing</p><img id=\"pic\" src=\"%2\">")
                                 .arg(QLatin1String(refresh), server.url("/pic.png").toString())));
        // 2.5 seconds leave room for several zero-delay refreshes; exactly one load and one image
        // fetch show that none took place.
        spinFor(2500);
        EXPECT_EQ(loads, 1);
        EXPECT_EQ(server.requestsTo("/pic.png").size() - fetchesBefore, 1);
        EXPECT_TRUE(driver->imageShows("pic"));
        EXPECT_TRUE(opened.isEmpty());
    }
}

TEST_F(Preview, clickedLinksAreRoutedNeverFollowed)
{
    struct Case
    {
        const char *href;
        const char *target;
        QList<QUrl> opened;
        int enclosureMenus;
    };
    // Clicked http and https links reach the open handler, with or without a _blank target. The
    // enclosure address opens the enclosure menu, and mailto, file and ftp links do nothing.
    const Case cases[] = {
        { "http://127.0.0.1:9/a", "", { QUrl("http://127.0.0.1:9/a") }, 0 },
        { "https://127.0.0.1:9/b", "_blank", { QUrl("https://127.0.0.1:9/b") }, 0 },
        { "tvkencl://attachments", "", {}, 1 },
        { "mailto:someone@example.com", "", {}, 0 },
        { "file:///etc/hostname", "", {}, 0 },
        { "ftp://127.0.0.1:9/c", "_blank", {}, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.href);
        opened.clear();
        enclosureMenus = 0;
        ASSERT_TRUE(showHtml(QStringLiteral("<a id=\"l\" href=\"%1\" target=\"%2\" "
                                            "style=\"display:block; width:300px; height:40px\">"
                                            "link</a><p>%1</p>")
                                 .arg(QLatin1String(c.href), QLatin1String(c.target))));
        const QUrl shown = view->url();
        ASSERT_TRUE(driver->click("l"));
        // When nothing is expected, the test waits a fixed time; otherwise it waits until either
        // handler fires.
        if (c.opened.isEmpty() && c.enclosureMenus == 0)
            spinFor(500);
        else
            ASSERT_TRUE(spinUntil([&] { return !opened.isEmpty() || enclosureMenus > 0; }));
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(enclosureMenus, c.enclosureMenus);
        EXPECT_EQ(view->url(), shown);
    }
}

TEST_F(Preview, textSizeStepsAreCountedOnlyWhileAPageShows)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // With no page shown, a step up changes neither the count nor the stored default.
    view->makeTLarger();
    EXPECT_EQ(view->textSizeSteps(), 0);
    EXPECT_EQ(defaults.integerForKey("previewsizefactor"), 0);

    ASSERT_TRUE(showHtml("<p>text</p>"));
    // Eight steps up stop at 6, and the zoom is 1.2 to that power, about 2.99.
    for (int i = 0; i < 8; ++i)
        view->makeTLarger();
    EXPECT_EQ(view->textSizeSteps(), 6);
    EXPECT_EQ(defaults.integerForKey("previewsizefactor"), 6);
    EXPECT_NEAR(view->zoomFactor(), std::pow(1.2, 6), 1e-6);
    // From 6, nine of the twelve steps down reach the floor of -3; the last three change nothing.
    for (int i = 0; i < 12; ++i)
        view->makeTSmaler();
    EXPECT_EQ(view->textSizeSteps(), -3);
    EXPECT_EQ(defaults.integerForKey("previewsizefactor"), -3);
    EXPECT_NEAR(view->zoomFactor(), std::pow(1.2, -3), 1e-6);
    // The next article keeps the size.
    ASSERT_TRUE(showHtml("<p>another text</p>"));
    // The next page opens at the same zoom, which shows in its device pixel ratio.
    EXPECT_NEAR(driver->evaluate("window.devicePixelRatio").toDouble(), std::pow(1.2, -3), 1e-3);

    // A new view replays the count, within the bounds.
    PreviewWebview replayed;
    // A new view reads the stored count; a stored 40 is clamped to the upper bound of 6.
    replayed.replayTextSizeFactor();
    EXPECT_EQ(replayed.textSizeSteps(), -3);
    defaults.setInteger("previewsizefactor", 40);
    replayed.replayTextSizeFactor();
    EXPECT_EQ(replayed.textSizeSteps(), 6);
}
