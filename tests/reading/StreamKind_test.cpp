/*
 * Checks three things. First, how classifyStream sorts a stream id into a StreamKind, given a set
 * of known tags. Second, which streams fetchesOlderItems lets paging go past the local store.
 * Third, how SortClause builds its ordering text, either from a key and direction or from the user
 * defaults. Each table test loops over rows and puts the failing input into the failure message,
 * so one bad row does not hide the others. The defaults test works on the shared
 * standardUserDefaults, and its first checks hold only while the keys it reads are still unset.
 */
#include "reading/SortClause.h"
#include "reading/StreamKind.h"

#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

using namespace tavik;

// Every row goes through the same classifier. The comments in the table mark rows where two rules
// could match, and the expected kind is the rule that wins. For example, labelTag has the shape of
// a folder, but it is in allTags, so it comes out as Tag.
TEST(StreamKind, theFirstTestThatHoldsDecides)
{
    // A shared-items stream of another user. Its tail matches that of the own shared stream, so
    // this row checks that OneFriend is chosen only when OwnShared does not apply.
    const QString friendShared = QStringLiteral("user/0815/state/com.google/broadcast");
    const QString labelTag = QStringLiteral("user/123/label/news");
    // Being in this set is what turns a label row into Tag. Every other label row in the table is
    // absent from the set and so stays Folder.
    const QSet<QString> allTags { labelTag, QStringLiteral("user/123/label/tagged") };
    const struct
    {
        QString feed;
        StreamKind kind;
    } rows[] = {
        // A tag that is also a label is listed as a tag.
        { labelTag, StreamKind::Tag },
        { QStringLiteral("user/123/label/folder"), StreamKind::Folder },
        { QStringLiteral("user/-/label/x"), StreamKind::Folder },
        // A label's name is everything after "label/", "/" and all.
        { QStringLiteral("user/123/label/Rezepte/Küche"), StreamKind::Folder },
        { QStringLiteral("user/123/label/a/b/label/c"), StreamKind::Folder },
        { QStringLiteral("user/-/label/label"), StreamKind::Folder },
        { StreamIds::ReadingList, StreamKind::AllItems },
        { StreamIds::UnreadItems, StreamKind::UnreadItems },
        { StreamIds::Starred, StreamKind::Starred },
        { StreamIds::Liked, StreamKind::Liked },
        // The own shared items end like a friend's, and win.
        { StreamIds::OwnShared, StreamKind::OwnShared },
        { StreamIds::PeopleYouFollow, StreamKind::PeopleYouFollow },
        { friendShared, StreamKind::OneFriend },
        { StreamIds::Commented, StreamKind::Commented },
        { StreamIds::OwnNotes, StreamKind::OwnNotes },
        { StreamIds::Recommended, StreamKind::Recommended },
        { QStringLiteral("feed/http://example.org/rss"), StreamKind::SingleFeed },
        // A feed whose address holds "/label/" is no label, wherever it holds it.
        { QStringLiteral("feed/http://example.org/label/news"), StreamKind::SingleFeed },
        { QStringLiteral("feed/http://example.org/label/"), StreamKind::SingleFeed },
        { QStringLiteral("feed/http://example.org/user/1/label/x"), StreamKind::SingleFeed },
        // Not a user's: the second part is no user id, or there is none.
        { QStringLiteral("user/label/x"), StreamKind::SingleFeed },
        { QStringLiteral("user/-/state/label/x"), StreamKind::SingleFeed },
        { QStringLiteral("user/-/label"), StreamKind::SingleFeed },
        { StreamIds::Search, StreamKind::SingleFeed },
        { QStringLiteral("label"), StreamKind::SingleFeed },
        { QString(), StreamKind::SingleFeed },
    };
    // The stream id goes into the failure message because a row index alone would not show which
    // case broke. An empty id prints as an empty string.
    for (const auto &row : rows)
        EXPECT_EQ(classifyStream(row.feed, allTags), row.kind) << row.feed.toStdString();
}

// The first loop lists streams that fetchesOlderItems must refuse, and the second lists streams it
// must allow. The second loop includes labels whose names end like a friend's stream. So the check
// has to look at the id's structure, not only at its tail.
TEST(StreamKind, olderItemsAreFetchedOnlyForStreamsTheIdQueryReaches)
{
    for (const QString &feed : { StreamIds::Recommended, StreamIds::Search,
                                 StreamIds::PeopleYouFollow, StreamIds::OwnShared,
                                 QStringLiteral("user/0815/state/com.google/broadcast") })
        EXPECT_FALSE(fetchesOlderItems(feed)) << feed.toStdString();
    for (const QString &feed :
         { StreamIds::ReadingList, StreamIds::Starred,
           QStringLiteral("feed/http://example.org/rss"), QStringLiteral("user/1/label/a"),
           // Folders and tags whose names end like a friend's stream.
           QStringLiteral("user/1/label/Freunde/broadcast"),
           QStringLiteral("user/-/label/state/com.google/broadcast") })
        EXPECT_TRUE(fetchesOlderItems(feed)) << feed.toStdString();
}

// Each row holds forKey's four inputs, then the expected clause text and the expected orderBy
// result. orderBy appends postID in the same direction, so rows with an equal key are ordered by
// post id.
TEST(SortClause, tableByKeyAndDirection)
{
    const struct
    {
        bool hasKey;
        const char *key;
        bool ascending;
        bool byDateAscending;
        const char *text;
        const char *orderBy;
    } rows[] = {
        { false, "", true, false, " published DESC ", " published DESC , postID DESC" },
        { false, "", false, true, " published ASC ", " published ASC , postID ASC" },
        { true, "updated", true, false, " published ASC ", " published ASC , postID ASC" },
        { true, "feed", false, false, " feed DESC  ", " feed DESC  , postID DESC" },
        { true, "author", true, false, " author ASC  ", " author ASC  , postID ASC" },
        { true, "title", false, false, " title DESC  ", " title DESC  , postID DESC" },
        { true, "hasEnclosures", true, false, " hasEnclosures ASC  ",
          " hasEnclosures ASC  , postID ASC" },
        { true, "like", false, false, " like DESC  ", " like DESC  , postID DESC" },
        { true, "shared", true, false, " shared ASC  ", " shared ASC  , postID ASC" },
        { true, "favored", false, false, " favored DESC  ", " favored DESC  , postID DESC" },
        { true, "unread", true, false, " unread ASC   ", " unread ASC   , postID ASC" },
        // Keys outside the table sort by unread.
        { true, "enclosure", false, false, " unread DESC   ", " unread DESC   , postID DESC" },
        { true, "", false, false, " unread DESC   ", " unread DESC   , postID DESC" },
    };
    for (const auto &row : rows) {
        // When hasKey is false, key and ascending play no part. The first row passes
        // ascending=true yet expects DESC, because byDateAscending is false. A key of "updated"
        // maps to published, and from then on ascending decides the direction.
        const SortClause clause = SortClause::forKey(row.hasKey, QString::fromLatin1(row.key),
                                                     row.ascending, row.byDateAscending);
        // The comparison is exact, so the padding is part of the result: one space after
        // published, two after most keys, and three after unread.
        EXPECT_EQ(clause.text, QString::fromLatin1(row.text)) << row.key;
        EXPECT_EQ(clause.orderBy(), QString::fromLatin1(row.orderBy)) << row.key;
    }
}

// Reads the sort clause and the unread filter from the same defaults object the application uses.
// Each call to fromDefaults below reads the defaults at that moment, which is why it is called
// again after every write.
TEST(SortClause, readFromTheDefaults)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    EXPECT_EQ(SortClause::fromDefaults(defaults).text, QStringLiteral(" published DESC "));
    // With showonlyunread unset, the filter is a single space, so appending it adds no condition.
    // Once the flag is set, it becomes " AND unread = 1 ".
    EXPECT_EQ(unreadFilterFromDefaults(defaults), QStringLiteral(" "));
    // Setting only the date direction turns the default clause from DESC to ASC, since no column
    // key is stored yet.
    defaults.setBool(QStringLiteral("articlestablesortbydateasc"), true);
    EXPECT_EQ(SortClause::fromDefaults(defaults).text, QStringLiteral(" published ASC "));
    // Once a column key is stored, the column replaces published and arttablesortasc decides the
    // direction.
    defaults.setString(QStringLiteral("arttablesort"), QStringLiteral("title"));
    defaults.setBool(QStringLiteral("arttablesortasc"), true);
    defaults.setBool(QStringLiteral("showonlyunread"), true);
    EXPECT_EQ(SortClause::fromDefaults(defaults).column, QStringLiteral("title"));
    EXPECT_TRUE(SortClause::fromDefaults(defaults).ascending);
    EXPECT_EQ(unreadFilterFromDefaults(defaults), QStringLiteral(" AND unread = 1 "));
}
