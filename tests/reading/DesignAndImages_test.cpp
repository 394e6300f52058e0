/*
 * Tests how article pages find their design, their images and their photo enclosures. DesignLookup
 * looks in the user's templates folder before the bundled one and falls back to the bundled
 * default. ArticleImageCache decodes an image address as written in HTML before it names a cache
 * file. PreviewAddresses maps preview-scheme addresses to a page, a design file or a cached image,
 * and everything else to none. PhotoLinks turns photo page links into enclosures, taking hosts
 * from the settings when they are plain.
 */
#include "data/images/CacheImgOperation.h"
#include "data/records/Article.h"
#include "platform/UserDefaults.h"
#include "reading/ArticleImageCache.h"
#include "reading/DesignLookup.h"
#include "reading/PhotoLinks.h"
#include "reading/PreviewAddresses.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tavik;

namespace {

void writeDesign(const QString &folder, const QString &name, const QByteArray &templateBytes)
{
    // A failed assert returns from this helper only; the calling test goes on.
    ASSERT_TRUE(QDir().mkpath(folder + QLatin1Char('/') + name));
    QFile file(folder + QLatin1Char('/') + name + QStringLiteral("/template.html"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(templateBytes);
}

} // namespace

TEST(DesignLookup, userDesignThenBundledThenTheDefault)
{
    const QString user = DesignLookup::userTemplatesFolder();
    // The user folder lies under the test home, so the designs written below stay inside it.
    EXPECT_TRUE(user.startsWith(test::testHome()));
    const QString bundledDefault = DesignLookup::bundledTemplatesFolder()
        + QStringLiteral("/Tavik Default.taviktmpl");

    // Nothing of the user's: the bundled default, whatever the name.
    for (const QString &name : { QStringLiteral("Tavik Default.taviktmpl"), QStringLiteral("Gone.taviktmpl"),
                                 QStringLiteral(".."), QStringLiteral("../x"), QString() })
        EXPECT_EQ(DesignLookup::find(name).directory, bundledDefault) << name.toStdString();

    // A user's design of the default's name wins over the bundled one.
    writeDesign(user, QStringLiteral("Tavik Default.taviktmpl"), "mine");
    writeDesign(user, QStringLiteral("Other.taviktmpl"), "other");
    EXPECT_EQ(DesignLookup::find(QStringLiteral("Tavik Default.taviktmpl")).directory,
              user + QStringLiteral("/Tavik Default.taviktmpl"));
    EXPECT_EQ(DesignLookup::readTemplate(DesignLookup::find(QStringLiteral("Other.taviktmpl")).templatePath),
              QStringLiteral("other"));
    // A folder without its template does not count.
    ASSERT_TRUE(QDir().mkpath(user + QStringLiteral("/Empty.taviktmpl")));
    // A folder without template.html is passed over, and the lookup falls back to the bundled
    // default rather than to that folder.
    EXPECT_EQ(DesignLookup::find(QStringLiteral("Empty.taviktmpl")).directory, bundledDefault);

    // findFromDefaults takes the design name from the templateName setting.
    UserDefaults::standardUserDefaults().setString(QStringLiteral("templateName"),
                                                   QStringLiteral("Other.taviktmpl"));
    EXPECT_EQ(DesignLookup::findFromDefaults().directory, user + QStringLiteral("/Other.taviktmpl"));
}

TEST(DesignLookup, theBundledDefaultHasEveryPlaceholderAndReadsByItsCharset)
{
    const DesignLookup::Design design = DesignLookup::find(QStringLiteral("Tavik Default.taviktmpl"));
    const QString text = DesignLookup::readTemplate(design.templatePath);
    ASSERT_TRUE(text.startsWith(QStringLiteral("<!DOCTYPE html>")));
    // Each placeholder the page fills must appear in the bundled template.
    for (const char *placeholder : { "{{stylesheet}}", "{{article_url}}", "{{article_title}}",
                                     "{{article_body}}", "{{attachment_style}}", "{{attachment_title}}" })
        EXPECT_TRUE(text.contains(QLatin1String(placeholder))) << placeholder;
    EXPECT_TRUE(QFile::exists(design.stylesheetPath));

    const QString user = DesignLookup::userTemplatesFolder();
    // The byte after "caf" must come back as é, which only a read that follows the declared
    // charset gives.
    writeDesign(user, QStringLiteral("Latin.taviktmpl"),
                "<meta charset=\"iso-8859-1\">caf\xe9");
    EXPECT_EQ(DesignLookup::readTemplate(user + QStringLiteral("/Latin.taviktmpl/template.html")),
              QStringLiteral("<meta charset=\"iso-8859-1\">caf\u00e9"));
    // A missing template reads as a null string.
    EXPECT_TRUE(DesignLookup::readTemplate(user + QStringLiteral("/none/template.html")).isNull());
}

// The page names an image as its HTML does ("&amp;"); the cache file and the
// download use the address the page loads.
TEST(ArticleImageCache, addressesAreDecodedBeforeTheyNameAFile)
{
    ArticleImageCache cache;
    // The address as written in HTML; the hash, the cache file and both lookups must use the
    // decoded form.
    const QString written = QStringLiteral("http://img.example/a.png?w=1&amp;h=2");
    const QString decoded = QStringLiteral("http://img.example/a.png?w=1&h=2");
    EXPECT_EQ(ArticleImageCache::decodedAddress(written), decoded);
    // With no file yet the image is not cached, yet getCachedImgForURL still gives the preview
    // address built from the decoded address's hash.
    EXPECT_FALSE(cache.hasCachedImgForURL(written));
    const QString hash = CacheImgOperation::generateHashForString(decoded);
    EXPECT_EQ(cache.getCachedImgForURL(written), PreviewAddresses::cachedImage(hash));

    // A file at the decoded address's cache path makes both forms of the address count as cached.
    QFile file(CacheImgOperation::cachePathForURL(decoded));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png");
    file.close();
    EXPECT_TRUE(cache.hasCachedImgForURL(written));
    EXPECT_TRUE(cache.hasCachedImgForURL(decoded));
    // The cache folder must not be readable by others.
    EXPECT_EQ(QFile(CacheImgOperation::imageCacheFolder()).permissions() & QFileDevice::ReadOther,
              QFileDevice::Permissions());
    // No queue yet: nothing is queued, nothing breaks.
    cache.cacheImgForURL(written);
}

TEST(PreviewAddresses, theSchemeServesPagesDesignFilesAndCachedImagesOnly)
{
    using Kind = PreviewAddresses::Kind;
    // Upper-case hex; the same hash in lower case is not taken as a cached image.
    const QString hash = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    // Rejected here: a lower-case hash, an encoded or plain ".." in a design name, a hidden file,
    // a subfolder, a page that is not a number, a query, another host and other schemes.
    const struct
    {
        QString url;
        Kind kind;
        QString name;
    } rows[] = {
        { PreviewAddresses::page(7), Kind::Page, QStringLiteral("7") },
        { PreviewAddresses::stylesheet(), Kind::DesignFile, QStringLiteral("style.css") },
        { PreviewAddresses::cachedImage(hash), Kind::CachedImage, hash },
        { QStringLiteral("tvkpreview://local/images/") + hash.toLower(), Kind::None, QString() },
        { QStringLiteral("tvkpreview://local/design/..%2Fsecret"), Kind::None, QString() },
        { QStringLiteral("tvkpreview://local/design/../images/x"), Kind::None, QString() },
        { QStringLiteral("tvkpreview://local/design/.hidden"), Kind::None, QString() },
        { QStringLiteral("tvkpreview://local/design/a/b.css"), Kind::None, QString() },
        { QStringLiteral("tvkpreview://local/page/x"), Kind::None, QString() },
        { QStringLiteral("tvkpreview://local/page/1?x"), Kind::None, QString() },
        { QStringLiteral("tvkpreview://other/page/1"), Kind::None, QString() },
        { QStringLiteral("file:///etc/passwd"), Kind::None, QString() },
        { QStringLiteral("http://local/page/1"), Kind::None, QString() },
    };
    for (const auto &row : rows) {
        // A rejected address must give Kind::None and a null name.
        const PreviewAddresses::Target target = PreviewAddresses::resolve(QUrl(row.url));
        EXPECT_EQ(target.kind, row.kind) << row.url.toStdString();
        EXPECT_EQ(target.name, row.name) << row.url.toStdString();
    }
}

TEST(PhotoLinks, photoPagesBecomeEnclosures)
{
    const PhotoLinks links;
    using E = PhotoLinks::Enclosure;
    // A photo page id becomes a file name with the site's suffix, and the address uses a download
    // scheme or the site's image API with the page address appended. Text without links and https
    // links give nothing.
    const struct
    {
        const char *text;
        QList<E> expected;
    } rows[] = {
        { "no links here", {} },
        { "see http://www.flickr.com/photos/jo42/12345/ and http://flickr.de/photos/x/9",
          { E { QStringLiteral("12345.flickr.jpg"), QStringLiteral("flickrdownload://12345") },
            E { QStringLiteral("9.flickr.jpg"), QStringLiteral("flickrdownload://9") } } },
        { "http://plixi.com/p/77",
          { E { QStringLiteral("77.jpg"),
                QStringLiteral("http://api.plixi.com/api/tpapi.svc/imagefromurl?size=big&url="
                               "http://plixi.com/p/77") } } },
        { "http://lockerz.com/s/88",
          { E { QStringLiteral("88.jpg"),
                QStringLiteral("http://api.plixi.com/api/tpapi.svc/imagefromurl?size=big&url="
                               "http://lockerz.com/s/88") } } },
        { "<a href=\"http://instagr.am/p/AbC9/\">",
          { E { QStringLiteral("AbC9.jpg"), QStringLiteral("instagrdownload://AbC9") } } },
        { "https://www.flickr.com/photos/jo/1", {} },
    };
    for (const auto &row : rows)
        EXPECT_EQ(links.enclosuresIn(QString::fromLatin1(row.text)), row.expected) << row.text;

    ArticlePtr article = Article::createDetached();
    article->setContent(QStringLiteral("http://instagr.am/p/A1"));
    article->setSummary(QStringLiteral("http://instagr.am/p/B2"));
    article->enclosures()->insert(QStringLiteral("file.mp3"), QStringLiteral("http://x/file.mp3"));
    const ArticleEnclosuresPtr before = article->enclosures();
    // The content and summary each hold one photo link beside an existing enclosure; addTo merges
    // all three, and QMap lists the keys sorted.
    links.addTo(*article);
    EXPECT_TRUE(article->hasEnclosures());
    EXPECT_EQ(article->enclosures()->toMap().keys(),
              (QStringList { QStringLiteral("A1.jpg"), QStringLiteral("B2.jpg"), QStringLiteral("file.mp3") }));
    // A new dictionary: copies sharing the old one do not change.
    EXPECT_EQ(before->count(), 1);
}

TEST(PhotoLinks, hostsComeFromTheSettingsWhenPlain)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.setString(QStringLiteral("hostInstagramShort"), QStringLiteral("pics.example"));
    // A plain host is taken, while one holding a pattern character such as "(" is refused and the
    // built-in host stays.
    defaults.setString(QStringLiteral("hostFlickr"), QStringLiteral("a(b"));
    const ReadingHosts hosts = ReadingHosts::fromDefaults(defaults);
    EXPECT_EQ(hosts.instagramShort, QStringLiteral("pics.example"));
    EXPECT_EQ(hosts.flickr, ReadingHosts::builtIn().flickr);
    EXPECT_EQ(PhotoLinks(hosts).enclosuresIn(QStringLiteral("http://pics.example/p/Q1")).size(), 1);
    // The dot in the host matches only a dot, so "picsXexample" finds nothing.
    EXPECT_EQ(PhotoLinks(hosts).enclosuresIn(QStringLiteral("http://picsXexample/p/Q1")).size(), 0);
}
