/*
 * Tests the table model that shows an ArticleListModel's arranged articles in a fixed set of
 * columns. The tests cover column identifiers in both directions, the images and texts of flag
 * columns, and the title cell's optional second line. They also cover how rows follow the list and
 * repaint when the store reports a change. The static helpers are called directly, while the last
 * two tests build a live model over a list. The notification test spins the event loop until
 * dataChanged arrives, because that signal does not come back within the post call.
 */
#include "data/reader/ReaderConstants.h"
#include "platform/NotificationCenter.h"
#include "reading/ArticleListModel.h"
#include "reading/ui/ArticleTableModel.h"
#include "reading/ui/ReadingImages.h"
#include "tests/common/TestSupport.h"

#include <QPixmap>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tavik;
using tavik::test::spinUntil;

namespace {

// Sets only title, author and feed. Unread, updated and the post id stay as Article::create leaves
// them unless a test sets them.
ArticlePtr article(const QString &title, const QString &author, const QString &feed)
{
    ArticlePtr a = Article::create();
    a->setTitle(title);
    a->setAuthor(author);
    a->setFeed(feed);
    return a;
}

} // namespace

// Identifiers map both ways, from index to string and from string back to index. A column at
// ColumnCount gives an empty string, and an unknown identifier gives -1.
TEST(ArticleTableModel, columnsCarryTheirIdentifiersInListOrder)
{
    const QStringList identifiers { "articletabunread",   "articletabfav",    "articletabshared",
                                    "articletablike",     "articletabenclo",  "articletabtitle",
                                    "articletabpubldate", "articletabauthor", "articletabsubs" };
    // ASSERT rather than EXPECT, because the loop below walks the columns by this list's length,
    // and a size mismatch would make every later check misleading.
    ASSERT_EQ(identifiers.size(), ArticleTableModel::ColumnCount);
    for (int column = 0; column < identifiers.size(); ++column) {
        EXPECT_EQ(ArticleTableModel::columnIdentifier(column), identifiers.at(column));
        EXPECT_EQ(ArticleTableModel::columnForIdentifier(identifiers.at(column)), column);
    }
    EXPECT_EQ(ArticleTableModel::columnIdentifier(ArticleTableModel::ColumnCount), QString());
    EXPECT_EQ(ArticleTableModel::columnForIdentifier("articletabnone"), -1);
}

TEST(ArticleTableModel, stateColumnsShowTheirImageAndTextOnlyForASetFlag)
{
    struct Case
    {
        const char *column;
        const char *image;
        const char *text;
        const char *header;
    };
    const Case cases[] = {
        { "articletabunread", "23unread", "Unread", "unread_header.tiff" },
        { "articletabenclo", "enclosure.tiff", "Enclosures", "enclosure_header.tiff" },
        { "articletabfav", "starred.png", "Starred", "starred_header.png" },
        { "articletabshared", "broadcast.png", "Shared", "broadcast_header.png" },
        { "articletablike", "like.png", "Liked", "like_header.png" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        const ArticleTableModel::StateCell set = ArticleTableModel::stateCell(c.column, true);
        EXPECT_EQ(set.imageName, QString(c.image));
        EXPECT_EQ(set.text, QString(c.text));
        // An unset flag gives a default StateCell with empty image and text, so the cell shows
        // nothing at all rather than an "off" image.
        EXPECT_EQ(ArticleTableModel::stateCell(c.column, false), ArticleTableModel::StateCell());
        EXPECT_EQ(ArticleTableModel::headerImageName(c.column), QString(c.header));
        // Every image named is one of ours.
        EXPECT_FALSE(ReadingImages::pixmap(c.image).isNull());
        EXPECT_FALSE(ReadingImages::pixmap(c.header).isNull());
    }
    // A column that is not a flag column gets an empty cell and no header image, even when the
    // flag passed is true.
    EXPECT_EQ(ArticleTableModel::stateCell("articletabtitle", true),
              ArticleTableModel::StateCell());
    EXPECT_EQ(ArticleTableModel::headerImageName("articletabtitle"), QString());
}

TEST(ArticleTableModel, theBarsAndToolbarImagesAreCompiledIn)
{
    for (const char *key : { "gradBarBack", "10stop", "09refresh", "tavik" })
        EXPECT_FALSE(ReadingImages::pixmap(key).isNull()) << key;
    // An unknown key gives a null pixmap rather than a placeholder image.
    EXPECT_TRUE(ReadingImages::pixmap("nosuchimage").isNull());
    // Only the base name counts: no key reaches outside the images.
    EXPECT_EQ(ReadingImages::resourcePath("../../etc/10stop.tiff"), ":/images/10stop.png");
}

// With the three-column layout and both flags set, author "Ann" and feed "Feed" give "Title\nAnn -
// Feed". Author "A" is too short, so the second line is just "Feed". With neither flag set, the
// title stays on one line, and outside the three-column layout the flags have no effect.
TEST(ArticleTableModel, titleCellTakesASecondLineOnlyInTheThreeColumnLayout)
{
    struct Case
    {
        bool is3col, showAuthor, showSubscr;
        QString author;
        QString expected;
    };
    const Case cases[] = {
        { false, true, true, "Ann", "Title" },
        { true, true, true, "Ann", "Title\nAnn - Feed" },
        { true, true, true, "An", "Title\nAn - Feed" },
        // An author shorter than 2 characters, or none, leaves the feed alone.
        { true, true, true, "A", "Title\nFeed" },
        { true, true, true, QString(), "Title\nFeed" },
        { true, true, false, "Ann", "Title\nAnn" },
        { true, false, true, "Ann", "Title\nFeed" },
        { true, false, false, "Ann", "Title" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(ArticleTableModel::titleCellText(*article("Title", c.author, "Feed"), c.is3col,
                                                   c.showAuthor, c.showSubscr),
                  c.expected);
    }
}

// The table holds no rows of its own; it reads them through the list's arrangement. Here the
// article added second is shown first, because its updated time of 2000 s is newer than 1000 s.
TEST(ArticleTableModel, rowsFollowTheArrangedArticles)
{
    ArticleListModel list;
    ArticleTableModel table(list, nullptr);
    ArticlePtr unread = article("Unread one", "Ann", "Feed");
    unread->setUnread(true);
    unread->setUpdated(QDateTime::fromSecsSinceEpoch(2000));
    ArticlePtr read = article("Read one", "Bob", "Feed");
    read->setUpdated(QDateTime::fromSecsSinceEpoch(1000));
    list.addObjects({ read, unread });

    ASSERT_EQ(table.rowCount(), 2);
    // "updated" descending: the newer article first.
    EXPECT_EQ(table.data(table.index(0, ArticleTableModel::Title)).toString(), "Unread one");
    EXPECT_EQ(table.data(table.index(1, ArticleTableModel::Author)).toString(), "Bob");
    // The unread flag shows as a pixmap in DecorationRole. An unset flag gives an invalid
    // decoration and empty display text.
    EXPECT_FALSE(table.data(table.index(0, ArticleTableModel::Unread), Qt::DecorationRole)
                     .value<QPixmap>()
                     .isNull());
    EXPECT_FALSE(
        table.data(table.index(1, ArticleTableModel::Unread), Qt::DecorationRole).isValid());
    EXPECT_EQ(table.data(table.index(1, ArticleTableModel::Unread)).toString(), "");
    // With nullptr as the second constructor argument, canFetchMore reports false, so the view
    // never asks for another page.
    EXPECT_FALSE(table.canFetchMore({}));

    // Changing the title layout alters the text of rows that are already shown, without the
    // articles being added again.
    table.setTitleLayout(true, true, true);
    EXPECT_EQ(table.data(table.index(1, ArticleTableModel::Title)).toString(),
              "Read one\nBob - Feed");
}

TEST(ArticleTableModel, aStoreChangeOfAnArticlesFlagsRepaintsItsRow)
{
    ArticleListModel list;
    ArticleTableModel table(list, nullptr);
    ArticlePtr first = article("First", "Ann", "Feed");
    // The post ids are the reader item prefix plus a 16-character id, while the notification below
    // carries only that id. So the model has to match the notification against the id's tail.
    first->setPostID(kItemIdPrefix + "00000000000000aa");
    first->setUpdated(QDateTime::fromSecsSinceEpoch(2000));
    ArticlePtr second = article("Second", "Ann", "Feed");
    second->setPostID(kItemIdPrefix + "00000000000000bb");
    second->setUpdated(QDateTime::fromSecsSinceEpoch(1000));
    list.addObjects({ first, second });

    QSignalSpy changed(&table, &QAbstractItemModel::dataChanged);
    // Nothing touches the list or the article here. Only the model's own observer of
    // "updatedArticleWithID" can turn this notification into a repaint.
    NotificationCenter::defaultCenter().postNotification("updatedArticleWithID",
                                                         QStringLiteral("00000000000000bb"));
    ASSERT_TRUE(spinUntil([&] { return changed.count() > 0; }));
    const QModelIndex topLeft = changed.first().at(0).toModelIndex();
    const QModelIndex bottomRight = changed.first().at(1).toModelIndex();
    // "Second" is the older article, so it sits in row 1. The changed range covers every column of
    // that single row and no other row.
    EXPECT_EQ(topLeft.row(), 1);
    EXPECT_EQ(bottomRight.row(), 1);
    EXPECT_EQ(topLeft.column(), 0);
    EXPECT_EQ(bottomRight.column(), ArticleTableModel::ColumnCount - 1);
}
