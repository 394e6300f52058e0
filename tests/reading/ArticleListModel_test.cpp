/*
 * Tests ArticleListModel, where content keeps the load order and arrangedObjects applies the sort
 * descriptor and the filter predicate. The selection follows its articles through re-sorting,
 * filtering and removal. A posted updatedArticleWithID notification makes the model signal the
 * arranged row of the matching article. made builds a detached article from an id, an update time
 * and an unread flag, and titles joins titles so a list compares as one string.
 */
#include "data/reader/ReaderConstants.h"
#include "platform/NotificationCenter.h"
#include "reading/ArticleListModel.h"
#include "tests/common/TestSupport.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace tavik;

namespace {

ArticlePtr made(const char *id, qint64 updated, bool unread = false)
{
    ArticlePtr article = Article::createDetached();
    article->setPostID(QString::fromLatin1(id));
    article->setTitle(QString::fromLatin1(id));
    article->setUpdated(QDateTime::fromSecsSinceEpoch(updated, Qt::UTC));
    article->setUnread(unread);
    return article;
}

QString titles(const QList<ArticlePtr> &articles)
{
    QStringList out;
    for (const ArticlePtr &article : articles)
        out.append(article->title());
    return out.join(QLatin1Char(','));
}

} // namespace

TEST(ArticleListModel, arrangedIsContentSortedAndFilteredAndTheSelectionStaysOnItsArticles)
{
    ArticleListModel model;
    // Update times are 10, 30 and 20, so the default newest-first order is b, c, a.
    const ArticlePtr a = made("a", 10, true), b = made("b", 30), c = made("c", 20, true);
    model.addObjects({ a, b });
    model.addObjects({ c });
    EXPECT_EQ(titles(model.content()), QStringLiteral("a,b,c"));
    EXPECT_EQ(titles(model.arrangedObjects()), QStringLiteral("b,c,a")); // updated, descending

    // Row 1 of the arranged order b, c, a is c.
    model.setSelectionIndexes({ 1 }); // c
    model.addObjects({ made("d", 40) });
    // d is the newest, so it goes first and pushes c from row 1 to row 2, while the selection
    // stays on c.
    EXPECT_EQ(titles(model.arrangedObjects()), QStringLiteral("d,b,c,a"));
    EXPECT_EQ(model.selectedObjects(), QList<ArticlePtr> { c });
    EXPECT_EQ(model.selectedRow(), 2);

    // Sorting by title ascending gives a, b, c, d, which leaves c at row 2 by coincidence.
    model.setSortDescriptor({ QStringLiteral("title"), true });
    EXPECT_EQ(titles(model.arrangedObjects()), QStringLiteral("a,b,c,d"));
    EXPECT_EQ(model.selectedRow(), 2);

    // Only a and c are unread, so the filter hides b and d, and c stays selected.
    model.setFilterPredicate([](const Article &article) { return article.unread(); });
    EXPECT_EQ(titles(model.arrangedObjects()), QStringLiteral("a,c"));
    EXPECT_EQ(model.selectedObjects(), QList<ArticlePtr> { c });
    // Removing the selected article empties the selection, and selectedRow then gives -1.
    model.removeObjects({ c });
    EXPECT_TRUE(model.selectedObjects().isEmpty());
    EXPECT_EQ(model.selectedRow(), -1);

    // Equal keys keep the load order; an unknown key keeps it altogether.
    model.setFilterPredicate(nullptr);
    // By unread descending, a (unread) comes first and b and d (both read) keep their load order.
    model.setSortDescriptor({ QStringLiteral("unread"), false });
    EXPECT_EQ(titles(model.arrangedObjects()), QStringLiteral("a,b,d"));
    // An unknown key leaves the plain load order a, b, d.
    model.setSortDescriptor({ QStringLiteral("nonsense"), true });
    EXPECT_EQ(titles(model.arrangedObjects()), QStringLiteral("a,b,d"));
    EXPECT_TRUE(model.containsPostID(QStringLiteral("d")));
    EXPECT_FALSE(model.containsPostID(QStringLiteral("c")));
}

TEST(ArticleListModel, aFlagChangeOfAListedItemRepaintsItsRow)
{
    ArticleListModel model;
    // The notification carries the bare id, while the listed postID is kItemIdPrefix followed by
    // that id.
    const QString id = QStringLiteral("00000000000000ff");
    ArticlePtr listed = made("x", 1);
    listed->setPostID(kItemIdPrefix + id);
    // y is newer than the listed article, so the listed article sits at arranged row 1.
    model.addObjects({ made("y", 2), listed });
    QList<qsizetype> rows;
    QObject::connect(&model, &ArticleListModel::articleFlagsChanged,
                     [&](qsizetype row) { rows.append(row); });
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("updatedArticleWithID"), id);
    // This id matches no listed article, so it must produce no signal.
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("updatedArticleWithID"),
                                                         QStringLiteral("0000000000000001"));
    ASSERT_TRUE(test::spinUntil([&] { return !rows.isEmpty(); }));
    // The extra wait lets a late second signal arrive, so the exact-list check below would catch
    // it.
    test::spinFor(20);
    EXPECT_EQ(rows, QList<qsizetype> { 1 });
}
