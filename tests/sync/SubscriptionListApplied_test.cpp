#include "data/parsers/SubscriptionParser.h"
#include "sync/SubscriptionListApply.h"
#include "sync/UnsubscribedFeeds.h"
#include "tests/sync/SyncEngineFixture.h"
#include "tools/ReaderListReplies.h"

#include <thread>

namespace tavik::test {

namespace {

enum class ListPass {
    FullCycle,
    Refresh,
};

const char *listPassName(ListPass pass)
{
    return pass == ListPass::FullCycle ? "AFullCycle" : "ARefresh";
}

} // namespace

// The subscription lists the passes apply, against a service that another
// client changes while the program is closed or while a write of the
// window's is on its way.
class SubscriptionListAppliedTest : public SyncEngineTest
{
protected:
    // A small account: each row runs several passes.
    std::unique_ptr<ReaderAccount> makeAccount() override { return sampleAccountOf(4); }

    // A first sync and a refresh, which takes the lists as the ones it
    // applied; reads ahead on or off.
    void firstSync(bool readsAhead)
    {
        startOver();
        m_readsAhead = readsAhead;
        m_engine->context().readAhead.setEnabled(readsAhead);
        nameTags();
        run(ListPass::FullCycle);
        run(ListPass::Refresh);
    }

    void run(ListPass pass)
    {
        if (pass == ListPass::FullCycle)
            runFullCycle();
        else
            runRefresh();
        m_clock.advance(700);
    }

    // The program quit and started again over the same store and archive;
    // as the window's start does, the engine's list and the rows under
    // Feeds are the kept list's.
    void restart()
    {
        spinUntil([this] { return m_engine->isIdle(); });
        m_engine.reset();
        startEngine();
        m_engine->context().readAhead.setEnabled(m_readsAhead);
        nameTags();
        const QList<SubscriptionObjectPtr> kept = SubscriptionParser().parseXML(
            m_archive->loadReply(SubscriptionListApply::ArchiveKey));
        m_engine->state().setAllSubscriptions(kept);
        // A new sidebar: the rows of the one before go.
        for (const SidebarNodePtr &node : m_sidebar->getChildrenForNode(QStringLiteral("2")))
            m_sidebar->removeItem(node->nodeKey(), QStringLiteral("2"));
        for (const SubscriptionObjectPtr &feed : kept)
            m_sidebar->addChild(QStringLiteral("2"), feed->idname(), feed->title(), {});
    }

    // How often the feed has a row under Feeds.
    int rowsUnderFeeds(const QString &streamId) const
    {
        int rows = 0;
        for (const SidebarNodePtr &node : m_sidebar->getChildrenForNode(QStringLiteral("2")))
            rows += node->nodeKey() == streamId;
        return rows;
    }

    QStringList subscribedAtService()
    {
        QStringList subscribed;
        m_service->withState([&](ReaderServiceState &state) {
            for (const SampleFeed &feed : state.account->feeds()) {
                if (feed.subscribed)
                    subscribed.append(feed.streamId);
            }
        });
        return subscribed;
    }

    QList<qint64> itemsAtService(const QString &streamId)
    {
        QList<qint64> ids;
        m_service->withState([&](ReaderServiceState &state) {
            for (const SampleItem &item : state.account->items()) {
                if (item.streamId == streamId)
                    ids.append(item.id);
            }
        });
        return ids;
    }

    // Another client adds a feed, with items older than anything the reading
    // list asks for now, and removes `removed`; answers the feed added.
    QString addOneRemoveOneElsewhere(const QString &removed)
    {
        const QString added = QStringLiteral("feed/http://added.example.com/feed");
        constexpr qint64 FirstAddedItem = 0x7900000000000000LL;
        m_service->withState([&](ReaderServiceState &state) {
            state.account->addFeed(added, QStringLiteral("Added Elsewhere"),
                                   QStringLiteral("http://added.example.com/"));
            for (int i = 0; i < 30; ++i)
                addSampleItem(*state.account, FirstAddedItem + i,
                              (m_clock.unixSeconds() - 2 * 86400 - i) * 1000000, added);
            state.account->feed(removed)->subscribed = false;
        });
        return added;
    }

    // The feed's articles that an unsubscribe drops.
    static int unkept(const QString &streamId)
    {
        return count(QStringLiteral("SELECT count(1) FROM articles WHERE sourceID = ? AND ")
                         + UnsubscribedFeeds::Dropped,
                     { streamId });
    }

    bool m_readsAhead = true;
};

namespace {

struct SubscribedAgainRow
{
    bool subscribedAgain;
    bool restarted;
    ListPass first;
    bool readsAhead;
};

std::string subscribedAgainRowName(const SubscribedAgainRow &row)
{
    return std::string(row.subscribedAgain ? "subscribedAgainElsewhere" : "leftUnsubscribed")
        + (row.restarted ? "ThenRestarted" : "") + "Then" + listPassName(row.first) + "First"
        + (row.readsAhead ? "" : "OneReadAtATime");
}

void PrintTo(const SubscribedAgainRow &row, std::ostream *out)
{
    *out << subscribedAgainRowName(row);
}

} // namespace

// A feed is unsubscribed from in the window; then it is subscribed to again
// at the service (with new items) or not, the program starts again over the
// same store or not, and a full cycle and a refresh run in either order. A
// feed subscribed again has every item the service has of it, as after
// subscribing in the window; one left unsubscribed has only what its
// unsubscribe keeps.
class SubscribedAgainTest : public SubscriptionListAppliedTest,
                            public testing::WithParamInterface<SubscribedAgainRow>
{
};

TEST_P(SubscribedAgainTest, aFeedSubscribedAgainElsewhereHasItsItems)
{
    const SubscribedAgainRow &row = GetParam();
    ASSERT_NO_FATAL_FAILURE(firstSync(row.readsAhead));
    const QString feed = subscribedAtService().first();
    ASSERT_GT(count(QStringLiteral("SELECT count(1) FROM articles WHERE sourceID = ?"), { feed }),
              0);
    QStringList folders;
    m_service->withState(
        [&](ReaderServiceState &state) { folders = state.account->feed(feed)->folders; });
    unsubscribeInTheWindow(feed);
    ASSERT_EQ(unkept(feed), 0);

    constexpr qint64 FirstNewItem = 0x7800000000000000LL;
    if (row.subscribedAgain) {
        m_service->withState([&](ReaderServiceState &state) {
            // Into the folders it was in: the service's lists are the ones
            // the last refresh applied.
            state.account->feed(feed)->subscribed = true;
            state.account->feed(feed)->folders = folders;
            for (int i = 0; i < 10; ++i)
                addSampleItem(*state.account, FirstNewItem + i,
                              (m_clock.unixSeconds() - 60 + i) * 1000000, feed);
        });
    }
    if (row.restarted)
        restart();
    // After each pass.
    for (const ListPass pass :
         { row.first,
           row.first == ListPass::FullCycle ? ListPass::Refresh : ListPass::FullCycle }) {
        run(pass);
        SCOPED_TRACE(std::string("after ") + listPassName(pass));
        if (row.subscribedAgain) {
            const QList<qint64> items = itemsAtService(feed);
            ASSERT_GE(items.size(), 14);
            EXPECT_EQ(stored(items), items.size());
            EXPECT_FALSE(UnsubscribedFeeds::recorded().contains(feed));
            EXPECT_EQ(rowsUnderFeeds(feed), 1);
        } else {
            EXPECT_EQ(unkept(feed), 0);
            EXPECT_TRUE(UnsubscribedFeeds::recorded().contains(feed));
            EXPECT_EQ(rowsUnderFeeds(feed), 0);
        }
        EXPECT_EQ(waiting(), 0);
    }
}

std::vector<SubscribedAgainRow> subscribedAgainRows()
{
    std::vector<SubscribedAgainRow> rows;
    for (const bool again : { true, false })
        for (const bool restarted : { false, true })
            for (const ListPass first : { ListPass::FullCycle, ListPass::Refresh })
                for (const bool ahead : { true, false })
                    rows.push_back({ again, restarted, first, ahead });
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, SubscribedAgainTest, testing::ValuesIn(subscribedAgainRows()),
                         [](const testing::TestParamInfo<SubscribedAgainRow> &info) {
                             return subscribedAgainRowName(info.param);
                         });

// Another client unsubscribes from a feed, a full cycle applies that, and
// the feed is subscribed to again before the next refresh: the refresh's
// lists are the very ones it applied last, but the store follows the
// cycle's since, and the feed is loaded again.
TEST_F(SubscriptionListAppliedTest, aFeedBackAfterAFullCycleDroppedItIsLoadedByTheNextRefresh)
{
    ASSERT_NO_FATAL_FAILURE(firstSync(true));
    const QString feed = subscribedAtService().last();
    const QList<qint64> items = itemsAtService(feed);
    ASSERT_EQ(stored(items), items.size());
    m_service->withState(
        [&](ReaderServiceState &state) { state.account->feed(feed)->subscribed = false; });
    run(ListPass::FullCycle);
    ASSERT_EQ(unkept(feed), 0);
    m_service->withState(
        [&](ReaderServiceState &state) { state.account->feed(feed)->subscribed = true; });
    run(ListPass::Refresh);
    EXPECT_EQ(stored(items), items.size());
    EXPECT_FALSE(UnsubscribedFeeds::recorded().contains(feed));
}

// After a feed is unsubscribed from in the window (the program started
// again or not), the subscription list cannot be read for a while: the
// passes apply none (the list kept is no reply), and the feed stays
// unsubscribed from, its record with it, also once the list comes again.
TEST_F(SubscriptionListAppliedTest, aListThatCouldNotBeReadDecidesNothing)
{
    for (const bool restarted : { false, true }) {
        SCOPED_TRACE(restarted ? "restarted" : "not restarted");
        ASSERT_NO_FATAL_FAILURE(firstSync(true));
        const QString feed = subscribedAtService().first();
        unsubscribeInTheWindow(feed);
        if (restarted)
            restart();
        m_service->injectFailure("/reader/api/0/subscription/list", { .statusCode = 503 });
        for (const ListPass pass :
             { ListPass::FullCycle, ListPass::Refresh, ListPass::FullCycle }) {
            run(pass);
            EXPECT_EQ(unkept(feed), 0);
            EXPECT_TRUE(UnsubscribedFeeds::recorded().contains(feed));
        }
        m_service->clearFailures();
        run(ListPass::Refresh);
        EXPECT_EQ(unkept(feed), 0);
        EXPECT_TRUE(UnsubscribedFeeds::recorded().contains(feed));
    }
}

// Another client unsubscribes from a filed feed while a pass runs, and the
// window applies the list that shows it (as its rename of a folder does)
// after the pass took the engine's list and before it rebuilds the folder
// table from it: the feed's folder rows stay gone, also after the next
// full cycle, whose lists no longer name the feed.
TEST_F(SubscriptionListAppliedTest, aListAppliedMeanwhileIsNotUndoneByTheFolderTable)
{
    ASSERT_NO_FATAL_FAILURE(firstSync(true));
    QString feed;
    m_service->withState([&](ReaderServiceState &state) {
        for (const SampleFeed &each : state.account->feeds()) {
            if (each.subscribed && !each.folders.isEmpty() && feed.isEmpty())
                feed = each.streamId;
        }
    });
    ASSERT_FALSE(feed.isEmpty());
    const QString rows = QStringLiteral("SELECT count(1) FROM folderIDs WHERE sourceID = ?");
    ASSERT_GT(count(rows, { feed }), 0);
    const QList<SubscriptionObjectPtr> taken = m_engine->state().allSubscriptions();
    m_service->withState(
        [&](ReaderServiceState &state) { state.account->feed(feed)->subscribed = false; });
    onWorker([this] {
        SubscriptionListApply &listApply = m_engine->subscriptionListApply();
        ASSERT_TRUE(listApply.apply(listApply.askService(), QStringLiteral("100")).applied);
    });
    ASSERT_EQ(count(rows, { feed }), 0);
    onWorker([&] { m_engine->folderTags().loadFolderTagsEntries(taken); });
    EXPECT_EQ(count(rows, { feed }), 0);
    run(ListPass::FullCycle);
    EXPECT_EQ(count(rows, { feed }), 0);
}

namespace {

struct HeldWriteRow
{
    // The pass that reads the list while the window's write is on its way.
    ListPass held;
    ListPass next;
    bool readsAhead;
};

std::string heldWriteRowName(const HeldWriteRow &row)
{
    return std::string("heldDuring") + listPassName(row.held) + "Then" + listPassName(row.next)
        + (row.readsAhead ? "" : "OneReadAtATime");
}

void PrintTo(const HeldWriteRow &row, std::ostream *out)
{
    *out << heldWriteRowName(row);
}

} // namespace

// The window moves a feed to a folder; the service holds its reply while a
// pass reads the subscription list, and meanwhile another client adds a
// feed and removes one. The pass does not apply that list (it may not show
// the move); after the next pass of either kind the store is the
// service's: the added feed's items are stored, the removed feed's unkept
// articles gone.
class HeldWriteTest : public SubscriptionListAppliedTest,
                      public testing::WithParamInterface<HeldWriteRow>
{
};

TEST_P(HeldWriteTest, aListReadWhileAWriteIsOnItsWayDecidesNothing)
{
    const HeldWriteRow &row = GetParam();
    ASSERT_NO_FATAL_FAILURE(firstSync(row.readsAhead));
    const QStringList subscribed = subscribedAtService();
    const QString removed = subscribed.last();
    const QString moved = subscribed.first();
    ASSERT_GT(unkept(removed), 0);
    const QByteArray editRoute = "/reader/api/0/subscription/edit";
    std::atomic<bool> released { false };
    m_service->injectFailure(editRoute,
                             { .times = 1, .heldUntil = [&] { return released.load(); } });
    std::atomic<bool> written { false };
    std::thread write([&] {
        EXPECT_TRUE(m_connector.setLabel(QStringLiteral("user/-/label/Elsewhere"), moved));
        written = true;
    });
    ASSERT_TRUE(spinUntil([&] { return m_service->requests(editRoute).size() == 1; }));

    const QString added = addOneRemoveOneElsewhere(removed);
    run(row.held);
    EXPECT_FALSE(written.load());
    released = true;
    spinUntil([&] { return written.load(); });
    write.join();
    m_service->clearFailures();

    run(row.next);
    const QList<qint64> addedItems = itemsAtService(added);
    EXPECT_EQ(stored(addedItems), addedItems.size());
    EXPECT_EQ(unkept(removed), 0);
    EXPECT_EQ(waiting(), 0);
}

std::vector<HeldWriteRow> heldWriteRows()
{
    std::vector<HeldWriteRow> rows;
    for (const ListPass held : { ListPass::FullCycle, ListPass::Refresh })
        for (const ListPass next : { ListPass::FullCycle, ListPass::Refresh })
            for (const bool ahead : { true, false })
                rows.push_back({ held, next, ahead });
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, HeldWriteTest, testing::ValuesIn(heldWriteRows()),
                         [](const testing::TestParamInfo<HeldWriteRow> &info) {
                             return heldWriteRowName(info.param);
                         });

namespace {

const QByteArray ListRoute = "/reader/api/0/subscription/list";

enum class ListCase {
    EntryWithoutId,
    EntryWithoutTitle,
    EntryWithoutFirstItemMsec,
    EmptyList,
    // Replies that are no subscription list, once: the service's empty
    // list (a glitch), a list under an error status, the tag list.
    EmptyListOnce,
    ErrorStatusWithAList,
    TagListInItsPlace,
    OlderListLandsLast,
    OlderListLandsAfterAnUnchangedOne,
    FirstListReadFails,
    RemovedAndAddedAgain,
    // A folder first shown by a refresh.
    FeedFiledIntoANewFolder,
    FolderRenamed,
    TagTurnedFolder,
};

// Who applies the list: a pass, or the window (as its folder rename does)
// on a thread of its own.
enum class Applier {
    FullCycle,
    Refresh,
    Window,
};

struct ListRow
{
    ListCase listCase;
    Applier applier;
    bool readsAhead;
};

std::string listRowName(const ListRow &row)
{
    static const char *const cases[] = {
        "entryWithoutId",     "entryWithoutTitle",    "entryWithoutFirstItemMsec",
        "emptyList",          "emptyListOnce",        "errorStatusWithAList",
        "tagListInItsPlace",  "olderListLandsLast",   "olderListLandsAfterAnUnchangedOne",
        "firstListReadFails", "removedAndAddedAgain", "feedFiledIntoANewFolder",
        "folderRenamed",      "tagTurnedFolder",
    };
    static const char *const appliers[] = { "AFullCycle", "ARefresh", "TheWindow" };
    return std::string(cases[int(row.listCase)]) + "Then" + appliers[int(row.applier)]
        + (row.readsAhead ? "" : "OneReadAtATime");
}

void PrintTo(const ListRow &row, std::ostream *out)
{
    *out << listRowName(row);
}

// Takes the element named `field` out of the list's entry `index`.
void removeField(QByteArray &body, int index, const QByteArray &field)
{
    qsizetype entry = -1;
    for (int i = 0; i <= index; ++i)
        entry = body.indexOf(R"(<object><string name="id">feed/)", entry + 1);
    const qsizetype name = body.indexOf(" name=\"" + field + "\">", entry);
    const qsizetype start = body.lastIndexOf('<', name);
    const qsizetype end = body.indexOf('>', body.indexOf("</", name)) + 1;
    body.remove(start, end - start);
}

} // namespace

// Only a subscription list read whole that names a feed is applied, and
// only in the order the lists were asked for; what it applies shows in the
// sidebar's rows, their badges and the folder table.
class ListAppliedTest : public SubscriptionListAppliedTest,
                        public testing::WithParamInterface<ListRow>
{
protected:
    void applyBy(Applier applier)
    {
        if (applier == Applier::Window)
            onWorker([this] { applyAsTheWindowDoes(); });
        else
            run(applier == Applier::FullCycle ? ListPass::FullCycle : ListPass::Refresh);
    }

    bool applyAsTheWindowDoes()
    {
        SubscriptionListApply &listApply = m_engine->subscriptionListApply();
        return listApply.apply(listApply.askService(), QStringLiteral("100")).applied;
    }

    QStringList engineList() const
    {
        QStringList ids;
        for (const SubscriptionObjectPtr &feed : m_engine->state().allSubscriptions())
            ids.append(feed->idname());
        return ids;
    }

    static QMap<QString, int> unkeptOf(const QStringList &feeds)
    {
        QMap<QString, int> counts;
        for (const QString &feed : feeds)
            counts.insert(feed, unkept(feed));
        return counts;
    }

    // An entry of the second feed lacks `field`, and another client removed
    // the last feed: a list read whole drops it and keeps the rest.
    void entryLacking(const QByteArray &field, Applier applier)
    {
        const QStringList feeds = subscribedAtService();
        ASSERT_GE(feeds.size(), 3);
        const QString removed = feeds.last();
        const QMap<QString, int> before = unkeptOf(feeds);
        ASSERT_GT(before.value(removed), 0);
        m_service->withState(
            [&](ReaderServiceState &state) { state.account->feed(removed)->subscribed = false; });
        m_service->injectFailure(
            ListRoute, { .damage = [field](QByteArray &body) { removeField(body, 1, field); } });
        applyBy(applier);
        m_service->clearFailures();

        const bool whole = field != "id";
        QMap<QString, int> expected = before;
        if (whole)
            expected[removed] = 0;
        EXPECT_EQ(unkeptOf(feeds), expected);
        EXPECT_EQ(engineList(), whole ? feeds.mid(0, feeds.size() - 1) : feeds);
        EXPECT_EQ(UnsubscribedFeeds::recorded().size(), whole ? 1 : 0);
    }

    // The rows under Feeds, Folders and Tags and those under each of their
    // rows, as "parent > child" keys, in order.
    QStringList sidebarRows() const
    {
        QStringList rows;
        for (const QString &section :
             { QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4") }) {
            for (const SidebarNodePtr &node : m_sidebar->getChildrenForNode(section)) {
                rows.append(section + " > " + node->nodeKey());
                for (const SidebarNodePtr &child : node->children())
                    rows.append(node->nodeKey() + " > " + child->nodeKey());
            }
        }
        return rows;
    }

    QStringList keysUnder(const QString &parentKey) const
    {
        QStringList keys;
        for (const SidebarNodePtr &node : m_sidebar->getChildrenForNode(parentKey))
            keys.append(node->nodeKey());
        keys.sort();
        return keys;
    }

    // Every label of the service's is shown as the service has it: a folder
    // under Folders with its feeds' rows under it, a tag under Tags, each
    // with the service's unread count as its badge.
    void expectLabelsAsTheServiceHasThem()
    {
        struct Label
        {
            QString stream;
            bool folder = false;
            QStringList feeds;
            int unread = 0;
        };
        QList<Label> labels;
        m_service->withState([&](ReaderServiceState &state) {
            const ReaderAccount &account = *state.account;
            for (const QString &name : account.labels()) {
                Label label { account.labelStream(name), account.isFolder(name), {}, 0 };
                label.unread = account.unreadCount(label.stream);
                for (const SampleFeed &feed : account.feeds()) {
                    if (feed.subscribed && feed.folders.contains(name))
                        label.feeds.append(feed.streamId);
                }
                label.feeds.sort();
                labels.append(label);
            }
        });
        ASSERT_FALSE(labels.isEmpty());
        for (const Label &label : std::as_const(labels)) {
            SCOPED_TRACE(label.stream.toStdString());
            EXPECT_EQ(keysUnder(QStringLiteral("3")).contains(label.stream), label.folder);
            EXPECT_EQ(keysUnder(QStringLiteral("4")).contains(label.stream), !label.folder);
            EXPECT_EQ(keysUnder(label.stream), label.feeds);
            EXPECT_EQ(m_sidebar->getBadge(label.stream), label.unread);
        }
    }

    // Another client removes every feed: the empty list drops nothing, and
    // the feeds stay until a list names a feed, which drops them.
    void everyFeedRemovedElsewhere(Applier applier)
    {
        const QStringList feeds = subscribedAtService();
        const QMap<QString, int> before = unkeptOf(feeds);
        const QStringList rows = sidebarRows();
        m_service->withState([&](ReaderServiceState &state) {
            for (const QString &feed : feeds)
                state.account->feed(feed)->subscribed = false;
        });
        applyBy(applier);
        EXPECT_EQ(engineList(), feeds);
        EXPECT_EQ(unkeptOf(feeds), before);
        EXPECT_EQ(sidebarRows(), rows);
        EXPECT_TRUE(UnsubscribedFeeds::recorded().isEmpty());

        const QString added = addOneRemoveOneElsewhere(feeds.first());
        applyBy(applier);
        EXPECT_EQ(engineList(), QStringList({ added }));
        EXPECT_EQ(rowsUnderFeeds(added), 1);
        for (const QString &feed : feeds) {
            EXPECT_EQ(rowsUnderFeeds(feed), 0) << qPrintable(feed);
            EXPECT_EQ(unkept(feed), 0) << qPrintable(feed);
            EXPECT_TRUE(UnsubscribedFeeds::recorded().contains(feed)) << qPrintable(feed);
        }
    }

    // The service answers, once, a reply that is no subscription list:
    // nothing is dropped, replaced or re-hung (the labels stay folders),
    // neither then nor once the list comes again.
    void noListOnce(ListCase listCase, Applier applier)
    {
        InjectedFailure reply { .times = 1 };
        QByteArray body;
        m_service->withState([&](ReaderServiceState &state) {
            ReaderAccount &account = *state.account;
            switch (listCase) {
            case ListCase::EmptyListOnce:
                body = R"(<object><list name="subscriptions"/></object>)";
                break;
            case ListCase::ErrorStatusWithAList: {
                // Every feed but one, as if it had been removed elsewhere.
                SampleFeed *feed = account.feed(subscribedAtServiceOf(account).last());
                feed->subscribed = false;
                body = ReaderListReplies::subscriptionList(account);
                feed->subscribed = true;
                reply.statusCode = 500;
                break;
            }
            default:
                body = ReaderListReplies::tagList(account);
                break;
            }
        });
        reply.damage = [body](QByteArray &damaged) { damaged = body; };
        const QStringList listed = engineList();
        const QMap<QString, int> unkeptBefore = unkeptOf(listed);
        const int tagged = count(QStringLiteral("SELECT count(1) FROM tagIDs"));
        const QStringList rows = sidebarRows();
        ASSERT_GT(tagged, 0);
        ASSERT_FALSE(keysUnder(QStringLiteral("3")).isEmpty());
        for (const bool noList : { true, false }) {
            SCOPED_TRACE(noList ? "after the reply that is no list" : "after the next list");
            if (noList)
                m_service->injectFailure(ListRoute, reply);
            applyBy(applier);
            m_service->clearFailures();
            EXPECT_EQ(engineList(), listed);
            EXPECT_EQ(unkeptOf(listed), unkeptBefore);
            EXPECT_EQ(count(QStringLiteral("SELECT count(1) FROM tagIDs")), tagged);
            EXPECT_EQ(sidebarRows(), rows);
            EXPECT_TRUE(UnsubscribedFeeds::recorded().isEmpty());
        }
    }

    static QStringList subscribedAtServiceOf(const ReaderAccount &account)
    {
        QStringList subscribed;
        for (const SampleFeed &feed : account.feeds()) {
            if (feed.subscribed)
                subscribed.append(feed.streamId);
        }
        return subscribed;
    }

    // Runs `meanwhile` while the window's apply waits for its list, whose
    // reply the service holds (as a folder rename's apply on a slow reply);
    // answers whether the window applied it.
    bool windowListHeldDuring(const std::function<void()> &meanwhile)
    {
        std::atomic<bool> released { false };
        m_service->injectFailure(ListRoute,
                                 { .times = 1, .heldUntil = [&] { return released.load(); } });
        const qsizetype asked = m_service->requests(ListRoute).size();
        std::atomic<bool> olderDone { false };
        bool olderApplied = false;
        std::thread older([&] {
            olderApplied = applyAsTheWindowDoes();
            olderDone = true;
        });
        EXPECT_TRUE(spinUntil([&] { return m_service->requests(ListRoute).size() > asked; }));
        meanwhile();
        released = true;
        spinUntil([&] { return olderDone.load(); });
        older.join();
        m_service->clearFailures();
        return olderApplied;
    }

    // The window's list is held at the service while another client adds a
    // feed and removes one, and `applier` applies the list that shows it.
    void olderListLandsLast(Applier applier)
    {
        const QString removed = subscribedAtService().last();
        QString added;
        const bool olderApplied = windowListHeldDuring([&] {
            added = addOneRemoveOneElsewhere(removed);
            applyBy(applier);
        });

        EXPECT_FALSE(olderApplied);
        QStringList subscribed = subscribedAtService();
        QStringList listed = engineList();
        subscribed.sort();
        listed.sort();
        EXPECT_EQ(listed, subscribed);
        EXPECT_FALSE(UnsubscribedFeeds::recorded().contains(added));
        EXPECT_EQ(rowsUnderFeeds(added), 1);
        EXPECT_EQ(rowsUnderFeeds(removed), 0);
        EXPECT_EQ(unkept(removed), 0);
        // The window's apply leaves the items to the next pass.
        if (applier != Applier::Window) {
            const QList<qint64> items = itemsAtService(added);
            EXPECT_EQ(stored(items), items.size());
        }
    }

    // Another client removes a feed, the window asks for the list (its
    // reply held), and the feed is subscribed to again before a refresh
    // reads the list, the same as the one last applied. The window's list,
    // older than that one, is not applied over it: the feed keeps its items.
    void olderListLandsAfterAnUnchangedOne()
    {
        const QString feed = subscribedAtService().last();
        const int items = unkept(feed);
        ASSERT_GT(items, 0);
        const auto subscribe = [this, &feed](bool subscribed) {
            m_service->withState([&](ReaderServiceState &state) {
                state.account->feed(feed)->subscribed = subscribed;
            });
        };
        subscribe(false);
        const bool olderApplied = windowListHeldDuring([&] {
            subscribe(true);
            run(ListPass::Refresh);
        });
        EXPECT_FALSE(olderApplied);
        EXPECT_EQ(unkept(feed), items);
        EXPECT_EQ(rowsUnderFeeds(feed), 1);
        EXPECT_TRUE(engineList().contains(feed));
        EXPECT_FALSE(UnsubscribedFeeds::recorded().contains(feed));
    }

    // Another client files a feed into a folder new to the account, renames
    // a folder, or files a feed into a label so far used for items only: the
    // refresh that first shows the folder shows its feeds under it and the
    // service's count as its badge, and so does the next one.
    void folderFirstShown(ListCase listCase)
    {
        QString label;
        int unread = 0;
        m_service->withState([&](ReaderServiceState &state) {
            ReaderAccount &account = *state.account;
            QList<SampleFeed> &feeds = account.feeds();
            switch (listCase) {
            case ListCase::FeedFiledIntoANewFolder: {
                label = QStringLiteral("Brand New");
                // A feed with unread items: the folder's badge is what is
                // looked at.
                SampleFeed *filed = &feeds.first();
                for (SampleFeed &feed : feeds) {
                    if (feed.subscribed && account.unreadCount(feed.streamId) > 0) {
                        filed = &feed;
                        break;
                    }
                }
                filed->folders = QStringList({ label });
                break;
            }
            case ListCase::FolderRenamed:
                label = QStringLiteral("Press");
                for (SampleFeed &feed : feeds) {
                    for (QString &folder : feed.folders) {
                        if (folder == QLatin1String("News"))
                            folder = label;
                    }
                }
                break;
            default:
                label = QStringLiteral("Read later");
                feeds.last().folders.append(label);
                break;
            }
            account.invalidateListings();
            label = account.labelStream(label);
            unread = account.unreadCount(label);
        });
        ASSERT_GT(unread, 0);
        // The tag's row, before it turns into a folder.
        EXPECT_EQ(keysUnder(QStringLiteral("4")).contains(label),
                  listCase == ListCase::TagTurnedFolder);
        for (int refresh = 1; refresh <= 2; ++refresh) {
            SCOPED_TRACE("after refresh " + std::to_string(refresh));
            run(ListPass::Refresh);
            ASSERT_TRUE(keysUnder(QStringLiteral("3")).contains(label));
            expectLabelsAsTheServiceHasThem();
        }
    }

    // The sidebar is built while the list cannot be read; the start's full
    // cycle applies the next one, and the refreshes after it show the
    // labels as the service has them.
    void firstListReadFails(bool readsAhead)
    {
        startOver();
        m_engine->context().readAhead.setEnabled(readsAhead);
        nameTags();
        m_service->injectFailure(ListRoute, { .statusCode = 503, .times = 1 });
        m_engine->populateOutlineContentsWhenSignedIn();
        ASSERT_TRUE(
            spinUntil([this] { return !m_engine->state().isBuildingSidebar.load(); }, 60000));
        ASSERT_TRUE(spinUntil([this] { return !m_engine->fullCacheCycle().isRunning(); }, 120000));
        for (const QString &feed : subscribedAtService())
            EXPECT_EQ(rowsUnderFeeds(feed), 1) << qPrintable(feed);
        for (int refresh = 1; refresh <= 2; ++refresh) {
            SCOPED_TRACE("after refresh " + std::to_string(refresh));
            run(ListPass::Refresh);
            expectLabelsAsTheServiceHasThem();
        }
    }

    // A feed in a folder is removed elsewhere and added again, each seen by
    // `applier`: its folder lists its articles again.
    void removedAndAddedAgain(Applier applier)
    {
        QString feed;
        QString folder;
        m_service->withState([&](ReaderServiceState &state) {
            for (const SampleFeed &candidate : state.account->feeds()) {
                if (feed.isEmpty() && candidate.subscribed && !candidate.folders.isEmpty()) {
                    feed = candidate.streamId;
                    folder = state.account->labelStream(candidate.folders.first());
                }
            }
        });
        ASSERT_FALSE(feed.isEmpty());
        const auto inFolder = [&] {
            return count(QStringLiteral("SELECT count(1) FROM articles WHERE sourceID = ? AND "
                                        "sourceID IN (SELECT sourceID FROM folderIDs "
                                        "WHERE folderID = ?)"),
                         { feed, folder });
        };
        const int listed = inFolder();
        ASSERT_GT(listed, 0);
        for (const bool subscribed : { false, true }) {
            m_service->withState([&](ReaderServiceState &state) {
                state.account->feed(feed)->subscribed = subscribed;
            });
            applyBy(applier);
        }
        EXPECT_EQ(inFolder(), listed);
        run(ListPass::FullCycle);
        EXPECT_EQ(inFolder(), listed);
    }
};

TEST_P(ListAppliedTest, onlyTheWholeListIsAppliedInTheOrderAsked)
{
    const ListRow &row = GetParam();
    if (row.listCase == ListCase::FirstListReadFails) {
        firstListReadFails(row.readsAhead);
        return;
    }
    ASSERT_NO_FATAL_FAILURE(firstSync(row.readsAhead));
    switch (row.listCase) {
    case ListCase::EntryWithoutId:
        entryLacking("id", row.applier);
        break;
    case ListCase::EntryWithoutTitle:
        entryLacking("title", row.applier);
        break;
    case ListCase::EntryWithoutFirstItemMsec:
        entryLacking("firstitemmsec", row.applier);
        break;
    case ListCase::EmptyList:
        everyFeedRemovedElsewhere(row.applier);
        break;
    case ListCase::EmptyListOnce:
    case ListCase::ErrorStatusWithAList:
    case ListCase::TagListInItsPlace:
        noListOnce(row.listCase, row.applier);
        break;
    case ListCase::OlderListLandsLast:
        olderListLandsLast(row.applier);
        break;
    case ListCase::OlderListLandsAfterAnUnchangedOne:
        olderListLandsAfterAnUnchangedOne();
        break;
    case ListCase::RemovedAndAddedAgain:
        removedAndAddedAgain(row.applier);
        break;
    case ListCase::FeedFiledIntoANewFolder:
    case ListCase::FolderRenamed:
    case ListCase::TagTurnedFolder:
        folderFirstShown(row.listCase);
        break;
    case ListCase::FirstListReadFails:
        break;
    }
}

std::vector<ListRow> listRows()
{
    std::vector<ListRow> rows;
    for (const ListCase listCase :
         { ListCase::EntryWithoutId, ListCase::EntryWithoutTitle,
           ListCase::EntryWithoutFirstItemMsec, ListCase::EmptyList, ListCase::EmptyListOnce,
           ListCase::ErrorStatusWithAList, ListCase::TagListInItsPlace })
        for (const Applier applier : { Applier::FullCycle, Applier::Refresh })
            rows.push_back({ listCase, applier, true });
    for (const Applier applier : { Applier::FullCycle, Applier::Refresh, Applier::Window })
        rows.push_back({ ListCase::OlderListLandsLast, applier, true });
    rows.push_back({ ListCase::OlderListLandsLast, Applier::Refresh, false });
    // Only a refresh finds its list unchanged and leaves it unapplied.
    for (const bool ahead : { true, false })
        rows.push_back({ ListCase::OlderListLandsAfterAnUnchangedOne, Applier::Refresh, ahead });
    rows.push_back({ ListCase::FirstListReadFails, Applier::FullCycle, true });
    rows.push_back({ ListCase::RemovedAndAddedAgain, Applier::Refresh, true });
    for (const ListCase listCase :
         { ListCase::FeedFiledIntoANewFolder, ListCase::FolderRenamed, ListCase::TagTurnedFolder })
        rows.push_back({ listCase, Applier::Refresh, true });
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, ListAppliedTest, testing::ValuesIn(listRows()),
                         [](const testing::TestParamInfo<ListRow> &info) {
                             return listRowName(info.param);
                         });

} // namespace tavik::test
