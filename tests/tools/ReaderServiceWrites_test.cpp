/*
 * Checks that writes posted to the reader service change what later reads report: unread counts,
 * id lists, state-change listings, the tag list and the subscription list. The derived fixture
 * picks an unread item from a feed and remembers its id, its feed and the account's real user id.
 * Each test posts through write, so every form carries a fresh edit token. Two local helpers pull
 * numbers out of replies: one reads a stream's count from the XML unread-count reply, the other
 * reads item ids from a JSON id list.
 */
#include "ReaderServiceFixture.h"
#include "support/JSON/SBJson.h"
#include "tools/ReaderItemId.h"

#include <QDateTime>
#include <QRegularExpression>

using tavik::ReaderServiceState;
using tavik::SampleItem;
using tavik::test::ReaderServiceTest;

namespace {

// Matches the stream's id/count pair in the XML unread-count reply. The id is HTML-escaped as the
// reply writes it, then regex-escaped, so '&' or '.' in a feed URL match literally. A stream
// missing from the reply counts as 0, which the merge test relies on for a deleted label.
int unreadCountOf(const QByteArray &reply, const QString &stream)
{
    const QRegularExpression pattern(
        QStringLiteral("<string name=\"id\">%1</string><number name=\"count\">(\\d+)</number>")
            .arg(QRegularExpression::escape(stream.toHtmlEscaped())));
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(reply));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// Collects the id field of every itemRefs entry as text, so callers compare against
// QString::number of an item id.
QStringList idsOf(const QByteArray &json)
{
    QStringList ids;
    for (const QVariant &ref :
         tavik::JSONValue(json).toMap().value(QStringLiteral("itemRefs")).toList())
        ids.append(ref.toMap().value(QStringLiteral("id")).toString());
    return ids;
}

} // namespace

class ReaderServiceWrites : public ReaderServiceTest
{
protected:
    void SetUp() override
    {
        ReaderServiceTest::SetUp();
        // Takes the first unread item, in account order, whose stream is a feed; if there is none,
        // m_item stays 0 and m_feed stays empty.
        m_service->withState([this](ReaderServiceState &state) {
            m_userId = state.account->user().userId;
            for (const SampleItem &item : state.account->items()) {
                if (state.account->isUnread(item)
                    && item.streamId.startsWith(QLatin1String("feed/"))) {
                    m_item = item.id;
                    m_feed = item.streamId;
                    break;
                }
            }
        });
    }

    qint64 m_item = 0;
    QString m_feed;
    QString m_userId;
};

TEST_F(ReaderServiceWrites, markingReadLowersTheCountsAndShowsInIdListsAndStateChanges)
{
    const QByteArray before = get("/reader/api/0/unread-count").body;
    const QByteArray unreadIds
        = "/reader/api/0/stream/items/ids?s=user/-/state/com.google/reading-list"
          "&xt=user/-/state/com.google/read&n=50000&output=json";
    // The item must first be listed among unread reading-list items, or its later absence would
    // prove nothing.
    ASSERT_TRUE(idsOf(get(unreadIds).body).contains(QString::number(m_item)));

    // The item is sent in its full atom form, percent-encoded; the removal test below sends the
    // bare decimal id, so edit-tag must accept both forms.
    const QByteArray item = QUrl::toPercentEncoding(tavik::ReaderItemId::atomId(m_item));
    // One request adds the read state and removes kept-unread, and the body must be exactly OK.
    EXPECT_EQ(
        write("/reader/api/0/edit-tag?client=scroll",
              "ac=edit-tags&a=user/-/state/com.google/read&r=user/-/state/com.google/kept-unread&i="
                  + item),
        "OK");

    // One feed's count: the reading list's is capped at 1,000, like the
    // service's, and may not move at all.
    const QByteArray after = get("/reader/api/0/unread-count").body;
    // The feed's own count must fall by exactly one: 7 unread before gives 6 after.
    EXPECT_EQ(unreadCountOf(after, m_feed), unreadCountOf(before, m_feed) - 1);
    EXPECT_FALSE(idsOf(get(unreadIds).body).contains(QString::number(m_item)));

    // Read elsewhere: the state-change listing since a moment ago names the
    // item once, with the read stream last.
    const QByteArray since = QByteArray::number(QDateTime::currentSecsSinceEpoch() - 60);
    const QString changes
        = QString::fromUtf8(get("/reader/api/0/stream/items/ids?s=user/-/state/com.google/"
                                "read&s=user/-/state/com.google/"
                                "kept-unread&s=user/-/state/com.google/starred&n=3000&ot="
                                + since + "&co=true&client=scroll&includeAllDirectStreamIds=true")
                                .body);
    // Counting id elements checks that the item appears once, not once for each state stream asked
    // for.
    EXPECT_EQ(changes.count(QStringLiteral("<number name=\"id\">")), 1);
    EXPECT_TRUE(changes.contains(
        QStringLiteral("<number name=\"id\">%1</number><list name=\"directStreamIds\">"
                       "<string>%2</string><string>user/%3/state/com.google/read"
                       "</string></list>")
            .arg(m_item)
            .arg(m_feed.toHtmlEscaped(), m_userId)));
}

TEST_F(ReaderServiceWrites, removedStatesComeBackWithTheDeletedPrefix)
{
    const QByteArray item = QByteArray::number(m_item);
    // Starring, then unstarring, with a bare decimal id leaves a removed starred membership
    // behind.
    ASSERT_EQ(write("/reader/api/0/edit-tag?client=scroll",
                    "ac=edit-tags&a=user/-/state/com.google/starred&i=" + item),
              "OK");
    ASSERT_EQ(write("/reader/api/0/edit-tag?client=scroll",
                    "ac=edit-tags&r=user/-/state/com.google/starred&i=" + item),
              "OK");
    const QByteArray since = QByteArray::number(QDateTime::currentSecsSinceEpoch() - 60);
    const QString changes = QString::fromUtf8(
        get("/reader/api/0/stream/items/ids?s=user/-/state/com.google/starred&n=3000&ot=" + since)
            .body);
    // The listing of changes since a minute ago reports the removal as the starred stream with
    // deleted/ in front of it.
    EXPECT_TRUE(changes.contains(
        QStringLiteral("<string>deleted/user/%1/state/com.google/starred</string>").arg(m_userId)))
        << changes.toStdString();
    // The star check lists what is starred now, without removals.
    EXPECT_FALSE(
        get("/reader/api/0/stream/items/ids?s=user/-/state/com.google/starred&n=10000&ot=0")
            .body.contains("deleted/"));
}

TEST_F(ReaderServiceWrites, markAllAsReadStopsAtTheGivenTime)
{
    // Crawl times of the feed's unread items, sorted ascending: for items crawled at 10, 20 and
    // 30, ts is 20.
    QList<qint64> crawlTimes;
    m_service->withState([&](ReaderServiceState &state) {
        for (const SampleItem &item : state.account->items()) {
            if (item.streamId == m_feed && state.account->isUnread(item))
                crawlTimes.append(item.crawlUsec);
        }
    });
    std::sort(crawlTimes.begin(), crawlTimes.end());
    ASSERT_GE(crawlTimes.size(), 3);
    const qint64 ts = crawlTimes[1]; // the two oldest unread items, not the others

    QByteArray stream = QUrl::toPercentEncoding(m_feed);
    // ts is in microseconds, like crawlUsec. The test expects every unread item crawled at or
    // before ts to become read, so the bound is inclusive and exactly the two oldest go.
    EXPECT_EQ(write("/reader/api/0/mark-all-as-read?client=scroll",
                    "s=" + stream + "&ts=" + QByteArray::number(ts)),
              "OK");
    // In the example, 3 unread items become 1.
    EXPECT_EQ(unreadCountOf(get("/reader/api/0/unread-count").body, m_feed), crawlTimes.size() - 2);
}

// A folder renamed onto another's name, as the client renames: its feeds
// gain the kept label and lose their own, whose deletion then leaves one
// folder holding the feeds of both, each once, counted once.
TEST_F(ReaderServiceWrites, aFolderRenamedOntoAnotherMergesThem)
{
    const QString news = QStringLiteral("user/%1/label/News").arg(m_userId);
    const QString technology = QStringLiteral("user/%1/label/Technology").arg(m_userId);
    // The form removes Technology by its full id and adds News with the '-' shorthand; each
    // Technology feed is then appended as an s= parameter, so one request moves them all.
    QByteArray form = "ac=edit&r=" + QUrl::toPercentEncoding(technology) + "&a=user/-/label/News";
    // merged is the set of feeds in either folder, while memberships counts folder slots, so a
    // feed in both adds two to memberships but one to merged.
    QSet<QString> merged;
    int memberships = 0;
    int feedCounts = 0;
    m_service->withState([&](ReaderServiceState &state) {
        for (const tavik::SampleFeed &feed : state.account->feeds()) {
            const bool inTechnology = feed.folders.contains(QStringLiteral("Technology"));
            const bool inNews = feed.folders.contains(QStringLiteral("News"));
            if (inTechnology)
                form += "&s=" + QUrl::toPercentEncoding(feed.streamId);
            if (inTechnology || inNews)
                merged.insert(feed.streamId);
            memberships += int(inTechnology) + int(inNews);
        }
    });
    const QByteArray countsBefore = get("/reader/api/0/unread-count").body;
    // Sums each merged feed's unread count once, so a feed in both folders is not counted twice,
    // which is what News must show afterwards.
    for (const QString &feed : std::as_const(merged))
        feedCounts += unreadCountOf(countsBefore, feed);
    ASSERT_GT(unreadCountOf(countsBefore, technology), 0);
    // At least one feed is in both folders.
    ASSERT_LT(merged.size(), memberships);

    // The rename leaves Technology with no feeds, and disable-tag then deletes the label.
    EXPECT_EQ(write("/reader/api/0/subscription/edit?client=scroll", form), "OK");
    EXPECT_EQ(write("/reader/api/0/disable-tag?client=settings",
                    "s=" + QUrl::toPercentEncoding(technology)),
              "OK");

    const QByteArray tags = get("/reader/api/0/tag/list").body;
    EXPECT_TRUE(tags.contains("/label/News</string>"));
    EXPECT_FALSE(tags.contains("/label/Technology</string>"));
    m_service->withState([&](ReaderServiceState &state) {
        QSet<QString> inNews;
        for (const tavik::SampleFeed &feed : state.account->feeds()) {
            // A feed that was in both folders already held News, so the add must not give it a
            // second News entry.
            EXPECT_LE(feed.folders.count(QStringLiteral("News")), 1) << feed.streamId.toStdString();
            EXPECT_FALSE(feed.folders.contains(QStringLiteral("Technology")));
            if (feed.folders.contains(QStringLiteral("News")))
                inNews.insert(feed.streamId);
        }
        // After the merge, News holds exactly the union of both folders' feeds.
        EXPECT_EQ(inNews, merged);
    });
    const QByteArray countsAfter = get("/reader/api/0/unread-count").body;
    EXPECT_EQ(unreadCountOf(countsAfter, news), feedCounts);
    EXPECT_EQ(unreadCountOf(countsAfter, technology), 0);

    // A "%" in a new name is its own text: the label is escaped once.
    EXPECT_EQ(write("/reader/api/0/subscription/edit?client=scroll",
                    "ac=edit&a=user/-/label/100%2525&s=" + QUrl::toPercentEncoding(m_feed)),
              "OK");
    EXPECT_TRUE(get("/reader/api/0/tag/list").body.contains("/label/100%25</string>"));
}

TEST_F(ReaderServiceWrites, subscriptionsFoldersNotesAndComments)
{
    // Quick-add answers JSON with the new stream, which then lists and counts.
    const QVariantMap added
        = tavik::JSONValue(write("/reader/api/0/subscription/quickadd?client=screen&output=xml",
                                 "ac=subscribe&quickadd=%68%74%74%70%3a%2f%2f%6e%65%77"
                                 "%2e%65%78%61%6d%70%6c%65%2e%63%6f%6d%2f%72%73%73"))
              .toMap();
    EXPECT_EQ(added.value(QStringLiteral("numResults")).toLongLong(), 1);
    const QString streamId = added.value(QStringLiteral("streamId")).toString();
    EXPECT_EQ(streamId, QStringLiteral("feed/http://new.example.com/rss"));
    EXPECT_TRUE(QString::fromUtf8(get("/reader/api/0/subscription/list").body).contains(streamId));

    // The s= value is a fixed escaped prefix followed by the stream id from its sixth character
    // on, percent-encoded, so both edit and unsubscribe must unescape the parameter to find the
    // feed.
    const QByteArray hexStream = "%66%65%65%64%2f" + QUrl::toPercentEncoding(streamId.mid(5));
    EXPECT_EQ(write("/reader/api/0/subscription/edit?client=scroll",
                    "ac=edit&a=user/-/label/Brand%20new&s=" + hexStream),
              "OK");
    // Adding a label the account lacked creates it in the tag list.
    EXPECT_TRUE(get("/reader/api/0/tag/list").body.contains("/label/Brand new</string>"));
    EXPECT_EQ(write("/reader/api/0/disable-tag?client=settings", "s=user/-/label/Brand%20new"),
              "OK");
    EXPECT_FALSE(get("/reader/api/0/tag/list").body.contains("Brand new"));
    // Deleting again is no fault; a stream that is no label is.
    EXPECT_EQ(write("/reader/api/0/disable-tag?client=settings", "s=user/-/label/Brand%20new"),
              "OK");
    EXPECT_NE(write("/reader/api/0/disable-tag?client=settings", "s=user/-/state/com.google/starred"),
              "OK");
    EXPECT_EQ(
        write("/reader/api/0/subscription/edit?client=screen", "ac=unsubscribe&s=" + hexStream),
        "OK");
    EXPECT_FALSE(QString::fromUtf8(get("/reader/api/0/subscription/list").body).contains(streamId));
    // Unlike a repeated disable-tag, a second unsubscribe of the same feed must not answer OK.
    EXPECT_NE(
        write("/reader/api/0/subscription/edit?client=screen", "ac=unsubscribe&s=" + hexStream),
        "OK");

    // item/edit creates a note from percent-escaped form fields, and the note then shows in the
    // created state list.
    EXPECT_EQ(write("/reader/api/0/item/edit?client=scroll",
                    "title=Hello&snippet=A%20note%20%C3%A9t%C3%A9&share=false&linkify=true"),
              "OK");
    const QStringList notes
        = idsOf(get("/reader/api/0/stream/items/ids?s=user/-/state/com.google/created"
                    "&n=10&output=json")
                    .body);
    ASSERT_EQ(notes.size(), 4); // three seeded, one new
    // A comment on the first listed note, posted to the broadcast stream with output=json, must
    // echo its text as plainContent and carry a commentId; the note is deleted afterwards.
    const QVariantMap comment
        = tavik::JSONValue(write("/reader/api/0/comment/edit?client=scroll",
                                 "s=user/-/state/com.google/broadcast&i=" + notes.first().toUtf8()
                                     + "&action=addcomment&output=json&comment=Nice"))
              .toMap();
    EXPECT_EQ(comment.value(QStringLiteral("plainContent")), QStringLiteral("Nice"));
    EXPECT_TRUE(comment.contains(QStringLiteral("commentId")));
    EXPECT_EQ(write("/reader/api/0/item/delete?client=scroll", "i=" + notes.first().toUtf8()),
              "OK");
}
