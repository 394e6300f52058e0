/*
 * Checks that an article page built from a statement's rows as they are read matches the page
 * built from a result set fetched first. It also checks that bodies held as UTF-8 bytes behave
 * like text when copied, archived or replaced. Rows go into the test store through insertArticle,
 * and the reading list's first-page statement in date order is run both ways. fieldsOf turns each
 * article into strings that can be compared. A last test holds the byte scan for photo links to
 * the text scan.
 */
#include "platform/ArchivableRegistry.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "reading/ArticleListStatements.h"
#include "reading/ArticleRows.h"
#include "reading/PhotoLinks.h"
#include "tests/reading/ReadingStore.h"

using namespace tavik;
using tavik::test::ReadingStoreTest;

namespace {

// The one sort clause given to the statement and to both readers, so the two pages differ only in
// how the rows are read.
const SortClause DateOrder = SortClause::forKey(false, QString(), false, false);

// Every field the list reads from a row, in a form a failure shows.
QStringList fieldsOf(const Article &article)
{
    // Dates print as epoch milliseconds, so any difference in how a row's fractional seconds are
    // turned into milliseconds shows up in the failure. An invalid date prints a fixed word
    // instead.
    const auto date = [](const QDateTime &value) {
        return value.isValid() ? QString::number(value.toMSecsSinceEpoch())
                               : QStringLiteral("invalid");
    };
    // A null string and an empty string print differently, so a body read as null on one path and
    // as empty on the other fails the comparison.
    const auto text
        = [](const QString &value) { return value.isNull() ? QStringLiteral("<null>") : value; };
    QStringList enclosures;
    // QMap iterates in sorted key order, so the same enclosures always flatten to the same
    // key=value string.
    const QMap<QString, QString> map = article.enclosures()->toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        enclosures.append(it.key() + QLatin1Char('=') + it.value());
    // Flags print as numbers, so a flag parsed from odd text such as " 2x" or "abc" must come out
    // the same on both paths.
    return { QString::number(article.unread()),
             QString::number(article.favored()),
             QString::number(article.shared()),
             QString::number(article.fresh()),
             QString::number(article.like()),
             QString::number(article.hasEnclosures()),
             date(article.lastLocalUpdate()),
             date(article.published()),
             date(article.updated()),
             text(article.subscriptionID()),
             text(article.author()),
             text(article.feed()),
             text(article.feedID()),
             text(article.sourceID()),
             text(article.title()),
             text(article.summary()),
             text(article.content()),
             text(article.linkurl()),
             text(article.contid()),
             text(article.shockwaveEncl()),
             enclosures.join(QLatin1Char(' ')),
             text(article.postID()),
             QString::number(article.isLive()) };
}

// Adds nothing to the store fixture; it only names the group.
class ArticleRowsTest : public ReadingStoreTest
{
};

// The list reads its pages straight from the statement, with the bodies kept
// as UTF-8 until read; the articles must be those the kept rows make.
TEST_F(ArticleRowsTest, pagesFromTheStatementEqualTheArticlesOfTheKeptRows)
{
    // An enclosure plist with one entry; the photo links found in the bodies are added beside it.
    const QString plist = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
        "<key>a.mp3</key><string>http://media.example/a.mp3</string></dict></plist>");
    const QList<QVariantMap> rows = {
        // Photo links in both bodies, beside an enclosure column; text
        // beyond ASCII.
        { { "postID", "p1" },
          { "published", 1357000000.1235 },
          { "updated", 1357000060.5 },
          { "lastLocalUpdate", 1357003600 },
          { "title", "Zoë & <Jerry>" },
          { "content",
            "<p>café</p><a href=\"http://www.flickr.com/photos/ann/123\">x</a>"
            " http://instagr.am/p/AbC9" },
          { "summary", "Straße http://plixi.com/p/77" },
          { "enclosures", plist },
          { "unread", 1 },
          { "like", 1 } },
        // NULL bodies, dates and texts; flags as odd texts.
        { { "postID", "p2" },
          { "published", QVariant() },
          { "updated", QVariant() },
          { "content", QVariant() },
          { "summary", QVariant() },
          { "author", QVariant() },
          { "favored", " 2x" },
          { "fresh", "-1" },
          { "shared", "abc" },
          { "enclosures", "{}" } },
        // Empty bodies; a site's name without a link; https only.
        { { "postID", "p3" },
          { "published", 5 },
          { "content", "" },
          { "summary", "flickr.com and https://www.flickr.com/photos/x/1" },
          { "hasEnclosures", 1 },
          { "updated", "1357000000.9999995" } },
    };
    // ASSERT_NO_FATAL_FAILURE stops the test if the helper's own assertions failed, instead of
    // comparing pages over a partly filled store.
    for (const QVariantMap &row : rows)
        ASSERT_NO_FATAL_FAILURE(insertArticle(row));

    const PhotoLinks photoLinks;
    // Both paths use this SQL and these parameters: runFirstPage reads rows while stepping the
    // statement, and readPage gets the rows executeQuery has already fetched.
    const ListStatement statement = ArticleListStatements::firstPage(
        StreamKind::AllItems, StreamIds::ReadingList, DateOrder, unreadFilter(false));
    const ArticlePage direct = ArticleRows::runFirstPage(statement, DateOrder, photoLinks);
    const ArticlePage kept = ArticleRows::readPage(
        SQLiteWrapper::sharedManager().executeQuery(statement.sql, statement.parameters), DateOrder,
        photoLinks);
    // Every inserted row must be in both pages, including the one with NULL dates and bodies.
    ASSERT_EQ(direct.articles.size(), rows.size());
    ASSERT_EQ(kept.articles.size(), rows.size());
    // Articles are compared by index, so both readers must also keep the same order; the postID
    // names the row on failure.
    for (qsizetype i = 0; i < rows.size(); ++i)
        EXPECT_EQ(fieldsOf(*direct.articles[i]), fieldsOf(*kept.articles[i]))
            << kept.articles[i]->postID().toStdString();
    EXPECT_EQ(direct.cursor, kept.cursor);
    // The photo links were found in the bytes.
    const ArticlePtr first
        = direct.articles[0]->postID() == "p1" ? direct.articles[0] : direct.articles[2];
    // Four enclosures: a.mp3 from the plist, the two photo links in the content and the one in the
    // summary.
    EXPECT_EQ(first->enclosures()->toMap().size(), 4);
}

// A body still in UTF-8 reads the same through a copy made before anyone read
// it, and through the archive a drag carries.
TEST_F(ArticleRowsTest, aBodyNotYetReadCopiesAndArchivesWhole)
{
    ArticlePtr article = Article::createDetached();
    const QString body = QStringLiteral("naïve <b>body</b> ✓");
    // The non-ASCII text makes any byte-wise mishandling change the result. The summary is set
    // from empty bytes and must come back empty on all three articles.
    article->setContentUtf8(body.toUtf8());
    article->setSummaryUtf8(QByteArray(""));
    const ArticlePtr copy = article->copy();
    // The archive is taken from the original and decoded with Article as the only allowed class.
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(ArchivablePtr(article));
    const ArticlePtr decoded = std::dynamic_pointer_cast<Article>(
        KeyedUnarchiver::unarchiveObjectOfClass<Article>(data, { QStringLiteral("Article") }));
    ASSERT_TRUE(decoded);
    for (const ArticlePtr &each : { article, copy, decoded }) {
        EXPECT_EQ(each->content(), body);
        EXPECT_TRUE(each->summary().isEmpty());
    }
    // The copy must keep the old body after the original is replaced, so the two do not share one
    // changeable body.
    article->setContent(QStringLiteral("replaced"));
    EXPECT_EQ(article->content(), QStringLiteral("replaced"));
    EXPECT_EQ(copy->content(), body);
}

// The byte scan finds what the text scan finds.
TEST(PhotoLinksUtf8, theByteScanFindsWhatTheTextScanFinds)
{
    const PhotoLinks links;
    // The texts are a null string, an https link that is not matched, and non-ASCII characters
    // before links so byte and character offsets differ. They also hold two links to one site and
    // bare site names with no link.
    const QStringList texts = {
        QString(),
        QStringLiteral("no links at all, only https://www.flickr.com/photos/a/1"),
        QStringLiteral("é http://www.flickr.com/photos/ann/42 ü http://lockerz.com/s/5"),
        QStringLiteral("http://instagr.am/p/Zz9 and http://instagr.am/p/Y8 ✓"),
        QStringLiteral("flickr. plixi. instagr.am named, http:// elsewhere"),
    };
    for (const QString &text : texts)
        EXPECT_EQ(links.enclosuresInUtf8(text.toUtf8()), links.enclosuresIn(text))
            << text.toStdString();
}

} // namespace
