/*
 * Builds a window like the reading layout: the article table above, and below it a gradient bar
 * holding author and date over a PreviewWebview. It shows the first article rendered with image
 * caching and waits until the cached picture is decoded and drawn in a grab of the window. It then
 * saves a screenshot and checks that the saved file still shows the picture. The picture's plain
 * colour is what identifies it in the pixels.
 */
#include "data/images/CacheImgOperation.h"
#include "reading/ArticleImageCache.h"
#include "reading/ArticleListModel.h"
#include "reading/ArticleRenderer.h"
#include "reading/DesignLookup.h"
#include "reading/ui/ArticleTableModel.h"
#include "reading/ui/ArticlesTableView.h"
#include "reading/ui/GradientView.h"
#include "tests/common/Screenshot.h"
#include "tests/reading/ui/PreviewDriver.h"
#include "tools/SamplePng.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tavik;
using tavik::test::PreviewDriver;
using tavik::test::spinUntil;

namespace {

// Each number is an hour earlier than 9:00 on the fixed day, so article 1, at 8:00, is the newest.
ArticlePtr listedArticle(int number, bool unread, bool starred, bool enclosure)
{
    ArticlePtr article = Article::create();
    article->setPostID(QStringLiteral("item-%1").arg(number));
    article->setTitle(QStringLiteral("Sample article number %1").arg(number));
    article->setAuthor(QStringLiteral("Ann Author"));
    article->setFeed(QStringLiteral("Sample feed"));
    article->setUnread(unread);
    article->setFavored(starred);
    article->setHasEnclosures(enclosure);
    const QDateTime when = QDateTime(QDate(2024, 5, 1), QTime(9, 0)).addSecs(-3600 * number);
    article->setPublished(when);
    article->setUpdated(when);
    return article;
}

} // namespace

// The list above the article as the window lays them out, with a sample
// article shown, saved for a person to look at.
TEST(ReadingScreenshot, listBarAndArticle)
{
    // The article's picture comes from the image cache.
    const QString pictureUrl = QStringLiteral("http://example.com/picture.png");
    // The picture is written to the path the cache uses for its URL, so rendering finds it cached
    // without any fetch.
    const QString cachePath = CacheImgOperation::cachePathForURL(pictureUrl);
    QDir().mkpath(QFileInfo(cachePath).absolutePath());
    QImage picture(240, 90, QImage::Format_RGB32);
    picture.fill(QColor(70, 130, 180));
    ASSERT_TRUE(picture.save(cachePath, "PNG"));

    ArticleListModel list;
    QList<ArticlePtr> articles;
    for (int i = 1; i <= 8; ++i)
        articles.append(listedArticle(i, i % 3 != 0, i == 2 || i == 5, i == 1));
    articles.first()->setContent(
        QStringLiteral("<p>This is the body of a sample article. It shows how the default design "
                       "sets text, <a href=\"http://example.com/more\">links</a> and pictures.</p>"
                       "<p><img src=\"%1\"></p><p>A second paragraph follows the picture.</p>")
            .arg(pictureUrl));
    list.addObjects(articles);
    ArticleTableModel table(list, nullptr);

    QWidget window;
    window.resize(900, 640);
    auto *split = new QSplitter(Qt::Vertical, &window);
    auto *listView = new ArticlesTableView(split);
    listView->setArticleModel(&table);
    // These two columns are hidden by identifier to leave room for the rest in the 900-point
    // window.
    listView->setColumnHiddenByIdentifier("articletabshared", true);
    listView->setColumnHiddenByIdentifier("articletablike", true);
    listView->verticalHeader()->setDefaultSectionSize(20);
    auto *articlePane = new QWidget(split);
    auto *bar = new GradientView(articlePane);
    bar->setFixedHeight(24);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 0, 8, 0);
    barLayout->addWidget(new QLabel(ArticleRenderer::authorLabel(*articles.first()), bar));
    barLayout->addStretch();
    barLayout->addWidget(
        new QLabel(QLocale().toString(articles.first()->published(), QLocale::ShortFormat), bar));
    auto *preview = new PreviewWebview(articlePane);
    auto *paneLayout = new QVBoxLayout(articlePane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(0);
    paneLayout->addWidget(bar);
    paneLayout->addWidget(preview, 1);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);
    split->setSizes({ 200, 440 });
    window.show();
    listView->selectRow(0);

    // Image caching is turned on and wired to the cache through three callbacks: whether a URL is
    // cached, the cached image for it, and a request to cache it.
    ArticleRenderer::Settings settings = ArticleRenderer::Settings::fromDefaults();
    settings.cacheImages = true;
    ArticleImageCache cache;
    const DesignLookup::Design design = DesignLookup::findFromDefaults();
    preview->setDesignDirectory(design.directory);
    const ArticleRenderer::Page page = ArticleRenderer::render(
        *articles.first(), DesignLookup::readTemplate(design.templatePath), settings,
        { [&](const QString &url) { return cache.hasCachedImgForURL(url); },
          [&](const QString &url) { return cache.getCachedImgForURL(url); },
          [&](const QString &url) { cache.cacheImgForURL(url); } });
    PreviewDriver driver(*preview);
    ASSERT_TRUE(
        driver.loadAndWait([&] { preview->loadPreviewPage(page.html, QUrl(page.baseUrl)); }));
    // One decoded image in the page does not yet mean its pixels are in a grab, so the grab is
    // checked separately below.
    ASSERT_TRUE(spinUntil([&] {
        return driver.evaluate("document.images.length == 1 && document.images[0].naturalWidth > 0")
            .toBool();
    }));

    // The grab holds the web view's pixels: the cached picture's colour
    // shows, once the view has drawn the decoded picture.
    const QPoint origin = preview->mapTo(&window, QPoint(0, 0));
    // Samples every fourth pixel for the exact colour; the 240 by 90 picture covers many sampled
    // points.
    const auto pictureShown = [&origin](const QImage &shot) {
        for (int y = origin.y(); y < shot.height(); y += 4) {
            for (int x = origin.x(); x < shot.width(); x += 4) {
                if (shot.pixelColor(x, y) == QColor(70, 130, 180))
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(spinUntil([&] { return pictureShown(window.grab().toImage()); }));
    const QString path = tavik::test::saveScreenshot(&window, "article-list-and-preview");
    ASSERT_FALSE(path.isEmpty());
    // Reading the saved file back checks the file itself, not only the grab, for the picture's
    // colour.
    EXPECT_TRUE(pictureShown(QImage(path)));
}
