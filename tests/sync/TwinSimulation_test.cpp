#include "data/archives/OfflineWriteQueue.h"
#include "data/parsers/SubscriptionParser.h"
#include "data/reader/TagList.h"
#include "data/reader/UnreadCounts.h"
#include "platform/ThreadRegistry.h"
#include "reading/ArticleStateActions.h"
#include "reading/MarkAllAsRead.h"
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "sync/FolderRenameAtService.h"
#include "sync/LocalUnreadQueries.h"
#include "sync/StreamEscaping.h"
#include "sync/SubscriptionListApply.h"
#include "sync/SyncContext.h"
#include "sync/UnreadBadgeRules.h"
#include "sync/UnsubscribedFeeds.h"
#include "tests/sync/StoreSnapshot.h"
#include "tests/sync/SyncEngineFixture.h"
#include "tests/sync/TwinScript.h"
#include "tools/FormFields.h"
#include "tools/ReaderItemId.h"
#include "tools/ReaderItemReplies.h"
#include "tools/ReaderStreamQuery.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <iostream>
#include <limits>
#include <thread>

// Sequences of passes, changes at the service and the user's actions, run
// twice from a fresh home: once with faults on the requests of the passes,
// once without. Once the faults end, a refresh and a full cycle must leave
// the store, the engine's lists, the sidebar and the service as the run
// without faults leaves them. The widened scripts (TAVIK_SIM_WIDE=1) also
// quit, go offline, have writes refused, fault the sign-in, and compare the
// window's rows in order after a start.
//
// TAVIK_SIM_SEEDS=FIRST-LAST runs those seeds (as
// TwinSimulation.aDisturbedRunEndsAsItsTwinOnceTheFaultsEnd); the fixed set
// below runs as Fixed/TwinSimulation.scriptsEndAsTheirTwins/*.

namespace tavik::test::twin {

namespace {

// Seeds whose scripts once found a fault, each with what it caught when
// it was found; they run in every CI run beside the generated ones.
struct KeptSeed
{
    quint64 seed;
    const char *caught;
    // A seed of the widened generator.
    bool wide = false;
    // Its account is a larger one: too slow for the sanitized build.
    bool larger = false;
};

const KeptSeed KeptSeeds[] = {
    { 10, "four items broken side by side asked 7 times in the first sync" },
    { 21, "an empty tag list dropped every label, tag and tagIDs row for good" },
    { 25, "an HTML page for the first sync's reading list: 109 of 249 items for good" },
    { 60, "five broken items in one batch: the rows behind them asked 6 times" },
    { 69, "a start whose list read was stopped filed every folder's items under it as a tag" },
    { 104, "an empty reply for the friends' shares: the shares stored as plain items for good" },
    { 134, "a folder renamed at the service had no badge after the refresh that showed it" },
    { 139, "a first start whose list read failed: folders without their feeds for the session" },
    { 228, "a mark-all whose reply was lost, done again: its items stayed fresh" },
    { 278, "an empty reading list in the first sync: the stamp moved past 140 items for good" },
    { 327,
      "an empty subscription list dropped the folders' feed rows, then a label turned folder "
      "lost its items' tags" },
    { 339, "a feed unsubscribed at the service kept its folders there, so a rename's time showed" },
    { 389,
      "an empty subscription list in a refresh applied: every feed dropped, and back with the "
      "next list the folders' items were stored as tagged with their folder" },
    { 404,
      "two broken items side by side: the second asked 4 times in one load (its batch, the rest "
      "after the first, the rest from it, by itself)" },
    { 500,
      "a label made a folder at the service: the gone-tag step took its node out of TAGS again, "
      "and the folder showed no feeds for the session" },
    { 602,
      "an item request whose connection closed unanswered, sent again by the transport itself, "
      "counted as an ask: an item asked 4 times in the first sync (the engine asked 3)" },
    { 815,
      "a feed subscribed while a refresh ran came with a friend's share dated before the "
      "refresh's friends' list: stored as a plain item for good" },
    { 841,
      "a rename whose move went through and whose reply was lost, done again: the old label "
      "stayed, and the new folder's items were stored as tagged" },
    { 1010,
      "a batch sent ahead that failed, asked again by the load and once more by the cycle's last "
      "load: an item asked 4 times in a full cycle" },
    { 1211, "a mark-all that failed was done again only after the service changed the folder" },
    { 1441,
      "the window's load of a feed it subscribed to and the refresh's load asked for the same "
      "waiting rows side by side: one asked 4 times in the twin" },
    { 1538,
      "a first sync stopped at its reading list, then an unsubscribe: the feed's starred item "
      "never stored" },
    { 1944,
      "a mark-all on the label the user had renamed: whether it still named the folder "
      "depended on the rename's time" },
    { 1979,
      "a rename while the service's list did not read moved the window's feeds: it filed them "
      "back under a folder the service had emptied" },
    { 2166,
      "the user starred an item of a feed unsubscribed from after a full cycle had found every "
      "kept item stored: the item never stored in the twin" },
    { 2408,
      "an empty tag list in a refresh that applied a new subscription list: every label and tag "
      "dropped for good" },
    { 5192,
      "a label the service made a folder while a full cycle listed it as a tag, then renamed: "
      "its feeds' items stayed tagged with the folder for good" },
    { 8272,
      "a rename whose move went through and whose reply came cut to nothing: taken for a "
      "refusal, the old label stayed on its tagged items" },
    { 11159,
      "a refresh's friends' list that came empty moved its stamp past a share: its item stayed "
      "a plain item for good" },
    { 66981,
      "the first sync's reading list and created list both empty: the stamp moved past 140 items "
      "for good (278 catches it only when the reading list goes out first)" },
    { 911105,
      "a feed filed into a new folder while a refresh ran: the refresh took the folder for a "
      "tag, and its feed's items stayed tagged with it for good, in the twin too" },
    { 911279,
      "a start whose tag list came empty, then a folder renamed at the service: the next start "
      "took the new folder for a tag, its items tagged with it for good" },
    { 911592,
      "an empty list of a feed subscribed elsewhere in a full cycle forgot it as added: 6 of its "
      "6 items never stored" },
    // Widened scripts.
    { 51,
      "a refresh whose reading list failed and moved its stamp anyway (made so on purpose): "
      "items added between two refreshes never stored",
      true },
    { 67,
      "a refresh whose reading list failed and moved its stamp anyway (made so on purpose): "
      "items added before a later full cycle never stored",
      true },
    { 458,
      "a label made a folder, listed as one, then removed at the service: its item rows stayed "
      "for good in the twin (the stopped cycle never listed it)",
      true },
    { 113,
      "1,404 unread, over the cap: a refresh took the store's count before it stored the items "
      "of a feed found added, and the title stayed 2 short (its retake at the end taken out on "
      "purpose)",
      true, true },
    { 293,
      "a feed subscribed in the window whose first listing came as an HTML page, not recorded as "
      "added before it was listed (taken out on purpose): 4 of its items never stored",
      true },
    { 2970,
      "a first sync after a stopped one loaded the ids it left waiting, then its reading list "
      "queued them all again: 2,145 items asked twice in one start",
      true, true },
    { 3379,
      "a batch the service refused for an empty edit token, then cut short in the next load: "
      "the rows at their third ask went a fit at a time, past the bound of a cut's requests",
      true },
    { 4924,
      "an offline refresh took the counts kept from the window's rename as new and its "
      "reconciliation failed: the items of a tag marked read stayed unread until the full cycle",
      true, true },
    { 7071,
      "an offline refresh took the counts kept from the window's rename as new and its "
      "reconciliation failed: an item read elsewhere stayed unread until the full cycle",
      true },
    { 11916,
      "a tag and a mark-all of the same label in one pass read ahead reached the service in "
      "either order: the mark-all's label left out among the labels not to tag",
      true },
    { 4070,
      "the window's load of a feed it subscribed to took a broken item of another feed the "
      "refresh was asking for: asked 4 times in the refresh",
      true, true },
    { 16282,
      "a rename in the window whose old label's deletion failed, on a label that also tagged "
      "items: the window's user never deleted the tag it was told was kept",
      true },
    { 19585,
      "a feed unsubscribed and subscribed again at the service while a start loaded its items: "
      "served without categories in the twin alone, stored with no friend's share as NULL",
      true },
    { 17465,
      "a refresh whose unread list came empty kept its counts as handled: a feed back at the "
      "service after a full cycle read it as gone kept its items read until the next full cycle",
      true },
    { 18738,
      "a mark-all of a label and the label made a folder of a feed, both left until after a "
      "stopped refresh, reached the service in the other order than in the twin: the feed's "
      "items read in one run only",
      true },
    { 18700,
      "a feed filed elsewhere at the service between the window rename's list and its move: "
      "under the new name too, or not, as the window's thread and the pass's writes came",
      true },
    { 23292,
      "a label tagged elsewhere in the pass the window renamed it: left alone in the run whose "
      "replayed write brought the rename before, tagged in the twin",
      true, true },
    { 25930,
      "a full cycle rebuilt the folder table from the list it took before the window's rename "
      "applied one without a feed unsubscribed at the service: the feed's folder row for good",
      true },
    { 26797,
      "a mark-all of a tag and a subscribe in the window, in one pass, reached the service in "
      "either order (the subscribe's edit token an HTML page, made again after the pass): an "
      "item of the new feed under the tag read in the twin alone; the labels a new feed's items "
      "carry left out among those a mark-all picks",
      true },
    { 26149,
      "two renames of one folder in the window during one pass: the folder took the name of "
      "whichever the pass's side-by-side requests reached first",
      true },
    { 10836,
      "a rename in the window left until after its pass ran on the main thread while the "
      "pass's own rename, holding the list apply, waited for the main thread: the run hung",
      true },
    { 15800,
      "a mark-all of a folder removed at the service while the window still showed it: the "
      "service marked nothing, its counts stayed the same, and the refresh left the items read" },
};

// What CI runs fits a minute and a half of test time in each build on two
// cores: the plain build runs every kept seed, 12 plain generated ones and
// 16 widened ones; the sanitized build, four times slower, every second
// kept seed but the larger accounts' and three generated ones of each
// generator (the plain build holds each mend; the sanitized one looks for
// memory faults on the paths they reach).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif
constexpr quint64 CiFirstSeed = 29;
constexpr quint64 CiLastSeed = Sanitized ? 31 : 40;
constexpr quint64 CiGroupSize = 8;
// The widened generator's seeds CI runs beside them.
constexpr quint64 CiWideFirstSeed = 1;
constexpr quint64 CiWideLastSeed = Sanitized ? 3 : 16;

// Seeds first..last; `caught` names what a kept seed once found.
struct SeedGroup
{
    quint64 first;
    quint64 last;
    const char *caught;
    // The widened generator's scripts.
    bool wide = false;
};

void PrintTo(const SeedGroup &group, std::ostream *out)
{
    *out << (group.wide ? "widened seeds " : "seeds ") << group.first << "-" << group.last;
}

// Differences a rule of the engine allows between a disturbed run and its
// twin, with the reason; nothing else may differ.
struct AllowedDifference
{
    const char *what;
    const char *reason;
};
const AllowedDifference AllowedDifferences[] = {
    { "the engine's stamps (info table, stamps by type)",
      "a pass that failed or was stopped leaves its stamp where it was; a stamp is never later "
      "than the lists it covers" },
    { "the `modified` column of every table", "the time a row was last written" },
    { "the order of rows under FEEDS, FOLDERS and TAGS and of feeds under a folder",
      "a row first seen by a later pass is appended; the next start orders them as the "
      "service does (rows are compared as sets)" },
    { "items broken for good at the service", "they are never stored, and wait for ever" },
    { "the encrypted text of a queued write (gReaderActionCache: the writes still waiting are "
      "compared by their number and tries)",
      "each encryption draws a new initialisation vector" },
    { "the id rows (articleIDs) of items loaded and since dropped with their feed, and those of "
      "loaded items of feeds not subscribed to",
      "they only record that a pass once listed and loaded the item; a run that never listed it "
      "before the unsubscribe has none, also when another list (a friend's share) brought the "
      "item" },
    { "the rows of feeds the service no longer lists that record them as unsubscribed "
      "(unsubscribedFeeds)",
      "only a pass that saw the feed in one list and then saw it leave records it; a run whose "
      "lists failed or were stopped meanwhile never knew of it. What the row is for (listing the "
      "feed's starred, liked and shared items) is compared in the store" },
    { "the fresh flag of articles read (`fresh`)",
      "an article read at the service stays fresh in the store until it leaves the service's read "
      "list; whether the window's mark-all or the service's list marked it read (a mark-all whose "
      "reply was lost, or one made while the folder showed no feeds) shows in this flag alone, "
      "and the unread flag is compared" },
    { "the friend's share (`foreignbroadcast`) of an item an items reply served without any "
      "category, stored as NULL in one run and as the empty text in the other",
      "an entry's categories set its flags and its friend's share, the empty text when no friend "
      "shared it; an entry without any (its feed not subscribed at the service then, the item in "
      "none of the user's streams) leaves them as a new item has them, and the row keeps that "
      "until the item is loaded again. Both say that nobody else shared it, and no list tells "
      "them apart. A feed unsubscribed and subscribed again at the service while a pass loads "
      "its items leaves them bare in the run whose load came between; a share named in either "
      "run is compared" },
    { "the rows of writes delivered (done) in gReaderActionCache",
      "a delivered write's row is kept until the queue's next clean-up" },
    { "the rows of writes given up in gReaderActionCache (11 tries, not done)",
      "a queued write that a newer one for the same item and state superseded (the user's "
      "second click, delivered directly) is retired unsent, its row kept until the queue's next "
      "clean-up; a write given up and lost shows in the service's state, which is compared" },
    { "after the last refresh: the starred, shared and liked flags and the tags of items (the "
      "store is compared in full after the full cycle)",
      "a refresh whose unread counts did not change reads no flags, so a change made elsewhere "
      "while an earlier pass ran waits for the next full cycle or change of counts, in either "
      "run" },
    { "after the last refresh: the recommended items (memdb.recommarticles), and the id rows "
      "that wait as recommendations (fetched 3) compared as loaded (fetched 1)",
      "the recommendations are a list of their own, loaded at most every 45 minutes (a failed "
      "load counts, a stopped one does not) as the service names them when asked: which pass "
      "loaded them last, and what the service recommended then, differs with the faults; the "
      "ids of a load whose items failed wait until the next load lets them go, and never hold "
      "up the reading list's items; the full cycle loads them again, and they are compared "
      "after it" },
    { "after the last refresh: the user's own items (the created list)",
      "a refresh lists them since the stamp, a full cycle from the beginning: one that a first "
      "sync's created list left out (an empty reply vouches for it as for an account without "
      "notes of its own) comes with the next full cycle" },
    { "after the last refresh: the unread flag of friends' shares of feeds not subscribed to",
      "no unread list names them, so the reconciliation reads them as read, while the friends' "
      "list stores the service's flag; which of the two a refresh does last depends on where a "
      "failed pass left the stamps. The full cycle's last reconciliation settles both" },
    { "after the last refresh: the unread flag of the starred, shared and liked items of feeds "
      "not subscribed to",
      "no unread list names them, so the reconciliation reads them as read, while the load "
      "of the user's own streams (in a full cycle an unsubscribe overtook) stores the item's "
      "own flag; a refresh reconciles only when its throttle is due, which depends on where "
      "a failed pass left the stamps. The full cycle's last reconciliation settles both" },
    { "after the last refresh: the reconciliation's own list of unread ids (memdb.unreadIDs)",
      "it is written when the reconciliation runs, at most every 10 minutes, which depends on "
      "where a failed pass left its throttle; the unread flags it sets are compared, and the "
      "full cycle's last reconciliation writes it again" },
    { "after the last refresh: the starred, shared and liked items of feeds not subscribed to "
      "that the store lacks while the engine has the kept items of an unsubscribe still to list",
      "a feed unsubscribed at the service after a pass read the subscription list and before it "
      "read its reading list leaves its kept items unstored, and a refresh lists only since its "
      "stamp: the next full cycle lists the kept items of every unsubscribe since the last such "
      "list, and they are compared after it. Which run the unsubscribe overtook depends on which "
      "of a pass's lists went out first" },
    { "an item that one run's reading list named within its page and the other's left out past "
      "it (or left out while its feed was unsubscribed from), stored by the one run alone",
      "a first sync stores the newest 2,500 items the reading list names as the service holds "
      "them when it answers, older ones come as the user pages a list: an item added, or a feed "
      "subscribed or unsubscribed, before the list in one run and after it in the other (lists "
      "read ahead side by side, a change deferred past a quit) moves which old items fall "
      "inside; a feed unsubscribed and subscribed again at the service while a first sync runs "
      "is named alike by the subscription lists before and after, so no pass finds it added. An "
      "item inside both runs' pages, or outside both, is compared" },
    { "an item of a feed that one run found added and listed from its newest 100, past them, "
      "stored by the other run alone (and, at the reading list's cap, the badges and the title "
      "that count it)",
      "a refresh loads a feed found added with its newest 100 items, and older ones come as the "
      "user pages the feed: a feed unsubscribed and subscribed again at the service within one "
      "run's passes is found added by the run that saw it leave, while the other kept its items "
      "all along; a run whose first sync failed before its stamp lists the account again from "
      "its newest 2,500 items in a later full cycle, and that page names older items of a feed "
      "found added meanwhile, which the other run's first sync named before the feed left" },
    { "an item of a feed unsubscribed from while both runs' first syncs listed the reading list, "
      "that one run's listing of the feed found added named, stored by that run alone",
      "a first sync stores the items the reading list names as the service holds them when it "
      "answers, and older ones come as the user pages the feed: a feed unsubscribed and "
      "subscribed again at the service while a first sync runs is found added by a run whose "
      "subscription list, read side by side with the reading list, saw it leave; the other "
      "run's lists named it before and after, so no pass finds it added, and its read items "
      "wait for the user to page the feed. A run that saw the feed leave and never listed it "
      "again is compared" },
    { "after the last refresh: the starred, shared and liked items that no page of the reading "
      "list named in either run, stored by one run alone",
      "a refresh never lists the user's own streams; a full cycle lists them from the beginning "
      "once the engine knows of a feed unsubscribed from, until it finds every such item stored. "
      "Which full cycle first knew of the unsubscribe (one whose subscription list failed did "
      "not), and whether a start after a quit ran one more, differs with the faults; they are "
      "compared after the last full cycle" },
    { "the type of a section header (FEEDS, FOLDERS, TAGS) with no rows under it: a header "
      "with rows (2) compared as a bare one (1)",
      "the sidebar makes a section a header with rows when it hangs the first row there, and "
      "leaves it so when the last one leaves, until the next start builds the sidebar afresh: "
      "whether a run showed a row there that has since left (a label under TAGS until a list "
      "showed it a folder), and whether a start after a quit built the sidebar again since, "
      "depends on which of its lists failed. The rows themselves are compared" },
    { "the store after the last refresh while no full cycle has stamped the item listing, and "
      "at the reading list's cap the All Items and All Unread badges and the title, which show "
      "the store's count",
      "a refresh lists only since the stamp a full cycle writes; the full cycle that follows "
      "lists the account, and the store, the badges and the title are compared after it" },
};

const QString QueueTable = QStringLiteral("main.gReaderActionCache");

constexpr int ItemsPerFeed = 12;
constexpr qint64 FirstNewItem = 0x7A00000000000000LL;
constexpr int HeldMs = 300;
// How long before the next pass an item added between passes is dated: the
// clock moves at least 700 s from one pass to the next.
constexpr qint64 BetweenPassesSeconds = 300;
// A reply held for the next request of its kind waits this long at most.
constexpr int HeldUntilNextMs = 3000;
// As long as the window waits for the threads at a quit.
constexpr int QuitWaitMs = 5000;
// A token refresh ends this long after the pass it began in at most (a
// reply held for the next of its kind, on a loaded machine); a shorter wait
// than the sign-in probe's own.
constexpr int RefreshEndMs = 20000;

RequestKind kindOf(const TestHttpRequest &request)
{
    const QByteArray &path = request.path;
    const QByteArray api = "/reader/api/0/";
    if (path == api + "subscription/list")
        return RequestKind::SubscriptionList;
    if (path == api + "tag/list")
        return RequestKind::TagList;
    if (path == api + "unread-count")
        return RequestKind::UnreadCounts;
    if (path == api + "preference/stream/list")
        return RequestKind::FolderOrder;
    if (path == api + "stream/items/ids")
        return RequestKind::IdListing;
    if (path == api + "stream/items/contents" || path.startsWith("/reader/atom/"))
        return isFriendsItems(request) || request.target.contains("broadcast-friends")
            ? RequestKind::FriendsShares
            : RequestKind::Items;
    if (path == "/o/oauth2/token")
        return RequestKind::SignIn;
    if (path == api + "token")
        return RequestKind::Token;
    if (path == api + "user-info")
        return RequestKind::Probe;
    if (request.method == "POST")
        return RequestKind::Write;
    return RequestKind::Other;
}

// The entries of a reply: Atom entries, a JSON list's objects, or the
// objects of an XML object list.
QList<qsizetype> entriesOf(const QByteArray &body)
{
    QList<qsizetype> at;
    QByteArray marker = "<entry";
    qsizetype from = 0;
    if (body.startsWith('{')) {
        marker = "{\"id\"";
    } else if (!body.contains("<entry")) {
        marker = "<object";
        from = body.indexOf("<list");
        if (from < 0)
            return at;
    }
    for (qsizetype i = body.indexOf(marker, from); i >= 0; i = body.indexOf(marker, i + 1))
        at.append(i);
    return at;
}

// The requests that ask again for the rows after an items reply that was
// cut short after `whole` of the `asked` entries: the engine takes the cut
// for a cap on reply sizes, asks for half as many again as came, and
// doubles that with each reply that comes whole at that size. A reply cut
// before its first entry is followed up otherwise.
//
// `again` of the rows after the cut had been asked for before the cut
// request in the pass (a batch the service refused, say): the cut asked
// them a second time, and the engine asks a row a third time only within
// the fit (the fewer of what the load's last two cuts brought whole; `fit`
// is the fewest any cut of the pass brought, no more than that), so a request
// that reaches one past the fit ends there, at less than the size that
// doubles. Each such row ends one request at the most, and every request
// but the last holds the fit at least.
int requestsAfterCut(qsizetype asked, qsizetype whole, qsizetype again, qsizetype fit)
{
    if (whole <= 0 || whole >= asked)
        return 0;
    qsizetype limit = whole + (whole + 1) / 2;
    int requests = 0;
    for (qsizetype left = asked - whole; left > 0; left -= limit, limit *= 2)
        ++requests;
    if (again == 0)
        return requests;
    const qsizetype left = asked - whole;
    return int(std::min<qsizetype>(requests + again, (left + fit - 1) / fit));
}

// Where text goes inside the entry that begins at `entry`: its title, or
// its first string.
qsizetype textIn(const QByteArray &body, qsizetype entry)
{
    qsizetype element = body.indexOf("<title", entry);
    if (element < 0 || body.startsWith('{') || !body.contains("<entry"))
        element = body.indexOf("<string", entry);
    if (element < 0)
        return -1;
    const qsizetype end = body.indexOf('>', element);
    return end < 0 ? -1 : end + 1;
}

void damageAt(QByteArray &body, qsizetype at, EntryDamage damage)
{
    switch (damage) {
    case EntryDamage::ForbiddenRaw:
        body.insert(at, "\x01\x1b");
        break;
    case EntryDamage::ForbiddenReference:
        body.insert(at, "&#1;&#xFFFE;");
        break;
    case EntryDamage::UndefinedEntity:
        body.insert(at, "&nbsp;");
        break;
    case EntryDamage::CutInsideCharacter:
        body.truncate(at);
        body.append("\xc3");
        break;
    }
}

void damageEntries(QByteArray &body, const Fault &fault)
{
    const QList<qsizetype> entries = entriesOf(body);
    if (entries.isEmpty())
        return;
    const qsizetype first = std::min<qsizetype>(fault.at % 8, entries.size() - 1);
    const qsizetype last = std::min<qsizetype>(first + fault.entries, entries.size()) - 1;
    // From the last, so that the earlier places stay where they were.
    for (qsizetype i = last; i >= first; --i) {
        if (body.startsWith('{')) {
            body.truncate(entries.at(i) + 3);
            continue;
        }
        const qsizetype at = textIn(body, entries.at(i));
        if (at >= 0)
            damageAt(body, at, fault.damage);
    }
}

// The reply's own form with nothing in it.
void emptyReply(QByteArray &body)
{
    if (body.contains("<feed")) {
        const qsizetype entry = body.indexOf("<entry");
        if (entry >= 0)
            body = body.left(entry) + "</feed>";
    } else if (body.startsWith('{')) {
        body = "{\"itemRefs\":[]}";
    } else if (body.contains("<list")) {
        const qsizetype open = body.indexOf('>', body.indexOf("<list")) + 1;
        const qsizetype close = body.lastIndexOf("</list>");
        if (open > 0 && close >= open)
            body.remove(open, close - open);
    } else if (body.contains("<object name=")) {
        const qsizetype open = body.indexOf('>', body.indexOf("<object name=")) + 1;
        body = body.left(open) + "</object></object>";
    } else {
        body.clear();
    }
}

// Where the entry of item `id` begins in `body`, or -1.
qsizetype entryOfItem(const QByteArray &body, qint64 id)
{
    const qsizetype at = body.indexOf(ReaderItemId::atomId(id).toUtf8() + "</id>");
    return at < 0 ? -1 : body.lastIndexOf("<entry", at);
}

// The ids an items request asks for.
QList<qint64> idsAsked(const TestHttpRequest &request)
{
    QList<qint64> ids;
    for (const QString &text :
         FormFields::ofRequest(request.query, request.body).values(QStringLiteral("i"))) {
        if (const auto id = ReaderItemId::parse(text))
            ids.append(*id);
    }
    return ids;
}

int threadsNow()
{
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

// Counts the process's threads every few milliseconds while a run lasts,
// keeping the most seen since the pass under way reset it: threads that
// come and go between two requests count too.
class ThreadSampler
{
public:
    explicit ThreadSampler(std::atomic<int> &most)
        : m_most(most)
        , m_thread([this] {
            while (!m_stop.load()) {
                const int now = threadsNow();
                int seen = m_most.load();
                while (now > seen && !m_most.compare_exchange_weak(seen, now)) { }
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        })
    { }
    ~ThreadSampler()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<int> &m_most;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

// What a run leaves, each part as the sorted rows of a named table.
using Snapshot = QMap<QString, QStringList>;

QStringList differences(const Snapshot &expected, const Snapshot &actual)
{
    QStringList found;
    QStringList names = expected.keys() + actual.keys();
    names.removeDuplicates();
    for (const QString &table : std::as_const(names)) {
        const QStringList want = expected.value(table);
        const QStringList have = actual.value(table);
        if (want == have)
            continue;
        QStringList missing;
        std::set_difference(want.cbegin(), want.cend(), have.cbegin(), have.cend(),
                            std::back_inserter(missing));
        QStringList extra;
        std::set_difference(have.cbegin(), have.cend(), want.cbegin(), want.cend(),
                            std::back_inserter(extra));
        QString line = QStringLiteral("%1: %2 rows in the twin, %3 here")
                           .arg(table)
                           .arg(want.size())
                           .arg(have.size());
        for (const QString &row : missing.mid(0, 3))
            line += QStringLiteral("\n      missing: ") + row.left(240);
        for (const QString &row : extra.mid(0, 3))
            line += QStringLiteral("\n      extra:   ") + row.left(240);
        found.append(line);
    }
    return found;
}

// Leaves out the rows that name any of `ids`.
Snapshot without(Snapshot snapshot, const QStringList &ids)
{
    if (ids.isEmpty())
        return snapshot;
    for (QStringList &rows : snapshot) {
        rows.removeIf([&](const QString &row) {
            for (const QString &id : ids) {
                if (row.contains(id))
                    return true;
            }
            return false;
        });
    }
    return snapshot;
}

// At the cap the reading list's rows and the title show the store's unread
// count, and only the twin stores the items broken for good: what the twin
// shows as the store's count, less those of them it holds unread, is what
// the disturbed run, whose store never holds them, shows. `atTheCap`: the
// twin's store count at the cap (-1 below it) and its unread broken items.
Snapshot withoutBrokenInTheStoreCount(Snapshot snapshot, std::pair<int, int> atTheCap)
{
    const auto [stored, broken] = atTheCap;
    if (stored < 0 || broken == 0)
        return snapshot;
    const QString shown = QString::number(stored);
    const QString less = QString::number(stored - broken);
    QStringList &badges = snapshot[QStringLiteral("sidebar: badges")];
    for (const QString &key : { SyncContext::ReadingList, SyncContext::AllUnread }) {
        const qsizetype at = badges.indexOf(key + QLatin1Char('=') + shown);
        if (at >= 0)
            badges[at] = key + QLatin1Char('=') + less;
    }
    badges.sort();
    QStringList &title = snapshot[QStringLiteral("window: title count")];
    if (title == QStringList { shown })
        title = { less };
    return snapshot;
}

// At the cap, the reading list's rows and the title less the items of
// `ids` the store holds unread: they show the store's count.
Snapshot withoutUnreadInTheStoreCount(Snapshot snapshot, const QStringList &ids, bool atTheCap)
{
    if (!atTheCap || ids.isEmpty())
        return snapshot;
    const QSet<QString> leftOut(ids.cbegin(), ids.cend());
    static const QRegularExpression itemId(QStringLiteral("reader/item/([0-9a-f]{16})"));
    int unread = 0;
    for (const QString &row : snapshot.value(QStringLiteral("main.articles"))) {
        if (row.startsWith(QLatin1String("1|")) && leftOut.contains(itemId.match(row).captured(1)))
            ++unread;
    }
    if (unread == 0)
        return snapshot;
    const auto less = [unread](const QString &count) {
        bool number = false;
        const int shown = count.toInt(&number);
        return number ? QString::number(shown - unread) : count;
    };
    for (QString &row : snapshot[QStringLiteral("sidebar: badges")]) {
        for (const QString &key : { SyncContext::ReadingList, SyncContext::AllUnread }) {
            const QString prefix = key + QLatin1Char('=');
            if (row.startsWith(prefix))
                row = prefix + less(row.mid(prefix.size()));
        }
    }
    snapshot[QStringLiteral("sidebar: badges")].sort();
    QStringList &title = snapshot[QStringLiteral("window: title count")];
    if (title.size() == 1)
        title = { less(title.first()) };
    return snapshot;
}

// Without the reading list's badges and the title: at the cap they show the
// store's count.
Snapshot withoutTheReadingListCount(Snapshot snapshot)
{
    snapshot[QStringLiteral("sidebar: badges")].removeIf([](const QString &row) {
        return row.startsWith(SyncContext::ReadingList + QLatin1Char('='))
            || row.startsWith(SyncContext::AllUnread + QLatin1Char('='));
    });
    snapshot.remove(QStringLiteral("window: title count"));
    return snapshot;
}

// Without the id rows of `ids` whose items were loaded.
Snapshot withoutIdRowsDone(Snapshot snapshot, const QStringList &ids)
{
    const QSet<QString> leftOut(ids.cbegin(), ids.cend());
    snapshot[QStringLiteral("main.articleIDs")].removeIf([&](const QString &row) {
        return row.endsWith(QLatin1String("|1"))
            && leftOut.contains(row.section(QLatin1Char('|'), 1, 1).remove(QLatin1Char('\'')));
    });
    return snapshot;
}

// Leaves out the store's rows (main and memdb tables) that name any of
// `ids`; the service's state and the window's are compared.
Snapshot withoutStoreRowsOf(Snapshot snapshot, const QStringList &ids)
{
    Snapshot store;
    for (auto table = snapshot.cbegin(); table != snapshot.cend(); ++table) {
        if (table.key().startsWith(QLatin1String("main."))
            || table.key().startsWith(QLatin1String("memdb.")))
            store.insert(table.key(), table.value());
    }
    snapshot.insert(without(store, ids));
    return snapshot;
}

// The articles of `ids` with no friend's share written as the empty text
// whether it was stored as that or as NULL (the second last column).
Snapshot withNoShareAlike(Snapshot snapshot, const QSet<QString> &ids)
{
    if (ids.isEmpty())
        return snapshot;
    static const QRegularExpression itemId(QStringLiteral("reader/item/([0-9a-f]{16})"));
    static const QRegularExpression noShare(QStringLiteral("\\|NULL(\\|[0-9]+)$"));
    for (const QString &table :
         { QStringLiteral("main.articles"), QStringLiteral("memdb.recommarticles") }) {
        auto rows = snapshot.find(table);
        if (rows == snapshot.end())
            continue;
        for (QString &row : *rows) {
            if (ids.contains(itemId.match(row).captured(1)))
                row.replace(noShare, QStringLiteral("|''\\1"));
        }
        rows->sort();
    }
    return snapshot;
}

// The articles of `ids` with their unread flag (the first column after a
// refresh) left out.
Snapshot withoutUnreadFlags(Snapshot snapshot, const QStringList &ids)
{
    auto rows = snapshot.find(QStringLiteral("main.articles"));
    if (rows == snapshot.end())
        return snapshot;
    for (QString &row : *rows) {
        for (const QString &id : ids) {
            if (row.contains(id)) {
                row = QStringLiteral("?") + row.mid(row.indexOf(QLatin1Char('|')));
                break;
            }
        }
    }
    // Rows are compared sorted.
    rows->sort();
    return snapshot;
}

// The dates of the items of feeds the window subscribed to: the service
// dates a feed's items when it subscribes to it, so a subscribe the user
// made again later (offline, or its reply lost) dates them later; the
// items themselves are compared.
Snapshot withoutDatesOf(Snapshot snapshot, const QStringList &ids)
{
    if (ids.isEmpty())
        return snapshot;
    static const QRegularExpression date(QStringLiteral("\\|-?[0-9]{10,17}(?=\\||$)"));
    const QSet<QString> windowIds(ids.cbegin(), ids.cend());
    static const QRegularExpression itemId(QStringLiteral("reader/item/([0-9a-f]{16})"));
    for (QString &row : snapshot[QStringLiteral("main.articleIDs")]) {
        QStringList columns = row.split(QLatin1Char('|'));
        if (columns.size() > 2
            && windowIds.contains(QString(columns.at(1)).remove(QLatin1Char('\''))))
            columns[2] = QStringLiteral("t");
        row = columns.join(QLatin1Char('|'));
    }
    snapshot[QStringLiteral("main.articleIDs")].sort();
    for (QString &row : snapshot[QStringLiteral("main.articles")]) {
        const QRegularExpressionMatch match = itemId.match(row);
        if (match.hasMatch() && windowIds.contains(match.captured(1)))
            row.replace(date, QStringLiteral("|t"));
    }
    snapshot[QStringLiteral("main.articles")].sort();
    for (QString &row : snapshot[QStringLiteral("memdb.recommarticles")]) {
        const QRegularExpressionMatch match = itemId.match(row);
        if (match.hasMatch() && windowIds.contains(match.captured(1)))
            row.replace(date, QStringLiteral("|t"));
    }
    snapshot[QStringLiteral("memdb.recommarticles")].sort();
    return snapshot;
}

// The feeds the window subscribed to, alike in the rows in order after a
// start: the service lists a subscription where its request came in, and
// two the window made on threads of their own in one pass, or one made
// again after it failed, can come in one order in a disturbed run and in
// the other in its twin. Each still shows in its place among the others.
Snapshot withWindowFeedsAlike(Snapshot snapshot)
{
    static const QRegularExpression windowFeed(QStringLiteral(">window[0-9]+\\.example\\.com$"));
    for (QString &row : snapshot[QStringLiteral("sidebar: rows in order")])
        row.replace(windowFeed, QStringLiteral(">a feed the window subscribed to"));
    return snapshot;
}

// The items of `ids` that one snapshot stores and the other does not.
QSet<QString> itemsStoredIn(const Snapshot &snapshot)
{
    static const QRegularExpression itemId(QStringLiteral("reader/item/([0-9a-f]{16})"));
    QSet<QString> found;
    for (const QString &row : snapshot.value(QStringLiteral("main.articles")))
        found.insert(itemId.match(row).captured(1));
    return found;
}

QStringList storedByOneOnly(const Snapshot &a, const Snapshot &b, const QSet<QString> &ids)
{
    if (ids.isEmpty())
        return {};
    const QSet<QString> inA = itemsStoredIn(a);
    const QSet<QString> inB = itemsStoredIn(b);
    QStringList one;
    for (const QString &id : ids) {
        if (inA.contains(id) != inB.contains(id))
            one.append(id);
    }
    return one;
}

// Of `ids`, those `by` stores and `other` does not.
QStringList storedOnlyBy(const Snapshot &by, const Snapshot &other, const QSet<QString> &ids)
{
    if (ids.isEmpty())
        return {};
    const QSet<QString> inBy = itemsStoredIn(by);
    const QSet<QString> inOther = itemsStoredIn(other);
    QStringList one;
    for (const QString &id : ids) {
        if (inBy.contains(id) && !inOther.contains(id))
            one.append(id);
    }
    return one;
}

// The rows of feeds the service no longer lists that record them as
// unsubscribed: only a pass that saw the feed and then saw it leave
// records it; a run whose lists failed meanwhile never knew of it. What the
// row is for (the feed's starred, liked and shared items) is compared.
Snapshot withoutUnsubscribedRows(Snapshot snapshot, const QStringList &gone)
{
    const QSet<QString> feeds(gone.cbegin(), gone.cend());
    snapshot[QStringLiteral("main.unsubscribedFeeds")].removeIf(
        [&](const QString &row) { return feeds.contains(QString(row).remove(QLatin1Char('\''))); });
    return snapshot;
}

struct RunOutcome
{
    QList<Snapshot> ends; // after the last refresh, after the last full cycle
    QStringList violations;
    FaultTally tally;
    // The hex ids of the items broken for good.
    QStringList broken;
    // By end: the store's unread count the reading list's rows and the title
    // show at the cap (-1 below it), and how many of those are items broken
    // for good.
    QList<std::pair<int, int>> brokenUnreadAtTheCap;
    // Whether a full cycle had stamped the item listing before the last
    // refresh.
    bool listingStamped = true;
    // The hex ids of the user's own items.
    QStringList created;
    // The hex ids of items that friends shared, of feeds not subscribed to.
    QStringList sharedOutside;
    // Items of feeds not subscribed to that the user's own streams keep
    // (starred, shared, liked).
    QStringList keptOutside;
    // Of those, the ones the store lacked after the last refresh while the
    // engine still had the kept items of an unsubscribe to list.
    QStringList keptUnlisted;
    // The hex ids of the items of feeds not subscribed to.
    QStringList outside;
    // The hex ids of the items of feeds the window subscribed to.
    QStringList windowItems;
    // The feeds the service holds and does not list as subscribed.
    QStringList feedsGone;
    // The hex ids of the items a listing of the reading list named, and of
    // those its page left out, when it was asked for (a first sync asks
    // for the newest 2,500 ids).
    QSet<QString> pagedIn;
    QSet<QString> pagedOut;
    // The same for the listings of a single feed from its beginning.
    QSet<QString> addedIn;
    QSet<QString> addedOut;
    // Of the items a feed's listing left out, those a later first sync's
    // page of the reading list named again.
    QSet<QString> pagedAfterAdded;
    // The items a first sync's page left out because their feed was not
    // subscribed to at that moment, to their feeds.
    QHash<QString, QString> unsubscribedOut;
    // The feeds a subscription list left out while the service held them
    // (as it answered, whether or not the reply reached the engine).
    QSet<QString> feedsListedWithout;
    // The hex ids of the items of the user's own streams (starred, shared,
    // liked).
    QStringList kept;
    // The hex ids of the items an items reply served without any category.
    QSet<QString> servedBare;
};

// The items that both runs' first syncs left out while their feed was
// unsubscribed from and that `by`'s listing of the feed found added named,
// when `other` never listed them from the feed's beginning, no page of
// either run named them, and no subscription list of `other` left the feed
// out (see AllowedDifferences).
QSet<QString> foundAddedAlone(const RunOutcome &by, const RunOutcome &other)
{
    QSet<QString> ids;
    for (const QString &id : by.addedIn) {
        const auto feed = other.unsubscribedOut.constFind(id);
        if (feed != other.unsubscribedOut.cend() && by.unsubscribedOut.contains(id)
            && !other.addedIn.contains(id) && !by.pagedIn.contains(id)
            && !other.pagedIn.contains(id) && !other.feedsListedWithout.contains(*feed))
            ids.insert(id);
    }
    return ids;
}

// What the user's action is about, resolved against the service.
struct Target
{
    ActionKind kind = ActionKind::Read;
    qint64 item = 0;
    QString feed;
    QString stream;
    QString label;
    // A folder's new name.
    QString renamed;
    // The rename moved the folder's feeds and the window told the user the
    // service may have kept the old label as a tag: what is left to do is
    // to delete that tag.
    bool labelKept = false;
    // A mark-all's cut-off, from its first try: the user marks what the
    // window showed then, also when the write is made again later.
    qint64 cutOff = 0;
};

} // namespace

class TwinSimulation : public SyncEngineTest, public testing::WithParamInterface<SeedGroup>
{
protected:
    std::unique_ptr<ReaderAccount> makeAccount() override
    {
        return sampleAccountOf(m_itemsPerFeed, m_spanDays);
    }

    void TearDown() override
    {
        endRun();
        SyncEngineTest::TearDown();
    }

    // The faults and triggers of the pass under way, shared with the
    // server's thread.
    struct PassPlan
    {
        bool active = false;
        bool disturbed = false;
        PassKind kind = PassKind::Refresh;
        QList<Fault> faults;
        QList<bool> struck;
        std::array<int, AllRequestKinds> seen {};
        // Changes and actions made as a chosen request comes in.
        QList<During> during;
        int maxThreads = 0;
        bool quit = false;
        int damagedRows = 0;
        int itemFaults = 0;
        int brokenAsked = 0;
        // The requests beyond the two a fault is allowed that the rows
        // after an items reply cut short take (requestsAfterCut), the rows
        // the pass's item requests asked for so far, and the fewest entries
        // a reply cut short brought whole.
        int afterCuts = 0;
        QSet<qint64> rowsAsked;
        qsizetype fewestCut = 0;
        // Item requests whose connection closed unanswered: the transport
        // sends such a request once more by itself when the connection was
        // a kept-alive one, and the engine knows of one ask.
        QSet<QByteArray> unanswered;
    };

    // --- One run ------------------------------------------------------------------

    RunOutcome run(const Script &script, bool disturbed)
    {
        m_itemsPerFeed = script.itemsPerFeed;
        m_spanDays = script.spanDays;
        m_wide = script.wide;
        m_network = Network::Online;
        m_disturbed = disturbed;
        m_lastUnsubscribed.clear();
        m_lastFolderMade.clear();
        m_heldGates.clear();
        m_quitStruck = false;
        m_hung = false;
        startOver();
        if (m_wide)
            signInAgain();
        ThreadSampler sampler(m_sampledThreads);
        if (!disturbed)
            m_twinPasses.clear();
        m_outcome = RunOutcome();
        m_nextItem = FirstNewItem;
        m_nextServiceName = 0;
        m_nextWindowName = 0;
        m_labelNames.clear();
        m_renamedInTheWindow.clear();
        m_renamedInTheWindowTo.clear();
        m_retries.clear();
        m_baseThreads = threadsNow();
        m_actions = std::make_unique<ArticleStateActions>(
            std::shared_ptr<GoogleConnector>(std::shared_ptr<void>(), &m_connector));
        chooseBrokenItems(script, disturbed);
        m_service->withState([this, &script](ReaderServiceState &state) {
            m_labelNames = state.account->labels();
            m_baseLabels = m_labelNames;
            m_baseTags.clear();
            for (const QString &label : std::as_const(m_baseLabels)) {
                if (!state.account->isFolder(label))
                    m_baseTags.append(label);
            }
            m_baseFeeds.clear();
            QStringList baseFeeds;
            for (const SampleFeed &feed : state.account->feeds()) {
                m_baseFeeds.insert(feed.streamId);
                baseFeeds.append(feed.streamId);
            }
            // Every feed a step unsubscribes from, whenever it comes: the
            // widened scripts pick them from the feeds of the start alone.
            m_feedsLeft.clear();
            const auto leaves = [&](int a) {
                if (!baseFeeds.isEmpty())
                    m_feedsLeft.insert(baseFeeds.at(a % baseFeeds.size()));
            };
            QList<Change> changes;
            // Every label a step renames, empties or removes as a folder,
            // or marks read, whenever it comes: a tag the user puts on an
            // item meets the label as it stands when the write reaches the
            // service (a folder's, or a tag of its own once the folder is
            // gone; marked read or not yet), and a write made again after
            // the faults, or made on a thread of its own beside a mark-all
            // of the same pass, reaches it in another order than in the
            // twin. The widened scripts tag with the other labels.
            m_labelsNotToTag.clear();
            const auto changesLabel = [&](int a) {
                if (!m_baseLabels.isEmpty())
                    m_labelsNotToTag.insert(m_baseLabels.at(a % m_baseLabels.size()));
            };
            // Every label a step renames, empties or removes as a folder,
            // whenever it comes: a mark-all of it covers the folder's feeds
            // as they stand when its write reaches the service, and the
            // mark-all, on a thread of its own beside the pass or made again
            // after the faults, reaches it before the change in one run and
            // after it in the other. The widened mark-alls choose others.
            m_foldersChanged.clear();
            const auto changesFolder = [&](int a) {
                if (!m_baseLabels.isEmpty())
                    m_foldersChanged.insert(m_baseLabels.at(a % m_baseLabels.size()));
            };
            // A widened mark-all picks among the labels left once those
            // below are known (markAllLabels): the label not to tag is the
            // one it picks, not the one at its number among them all.
            QList<int> markAllPicks;
            // So does a widened rename in the window (renameLabels), among
            // the folders the service's own steps leave alone: the label it
            // picks is changed as theirs are.
            QList<Action> renamePicks;
            // The feeds the script subscribes to, in the window or at the
            // service, as the service makes them (see labelsOfItemsMade).
            QList<SampleFeed> feedsMade;
            QList<int> itemsMade;
            for (const Step &step : script.steps) {
                QList<During> all = step.during;
                all.append({ step.change, step.action, step.duringOn, 0 });
                for (const During &during : all) {
                    if (during.change)
                        changes.append(*during.change);
                    if (m_wide && during.change && during.change->kind == ChangeKind::Subscribe
                        && during.change->tag >= 0) {
                        const QString address = serviceFeedAddress(during.change->tag);
                        SampleFeed feed;
                        feed.streamId = QStringLiteral("feed/") + address + QStringLiteral("feed");
                        feed.title = QStringLiteral("Simulated %1").arg(during.change->tag);
                        feed.htmlUrl = address;
                        feedsMade.append(feed);
                        itemsMade.append(6);
                    }
                    if (m_wide && during.action && during.action->kind == ActionKind::Subscribe
                        && during.action->tag >= 0) {
                        // The service's quickadd: titled by the host, with
                        // five items.
                        const QUrl address(windowFeedAddress(during.action->tag));
                        SampleFeed feed;
                        feed.streamId = QStringLiteral("feed/") + address.toString();
                        feed.title = address.host();
                        feed.htmlUrl
                            = QStringLiteral("http://") + address.host() + QLatin1Char('/');
                        feedsMade.append(feed);
                        itemsMade.append(5);
                    }
                    if (during.change && during.change->kind == ChangeKind::Unsubscribe)
                        leaves(during.change->a);
                    if (during.action && during.action->kind == ActionKind::Unsubscribe)
                        leaves(during.action->a);
                    if (during.change
                        && (during.change->kind == ChangeKind::RenameFolder
                            || during.change->kind == ChangeKind::EmptyFolder
                            || during.change->kind == ChangeKind::RemoveFolder)) {
                        changesLabel(during.change->a);
                        changesFolder(during.change->a);
                    }
                    if (during.action && during.action->kind == ActionKind::RenameFolder)
                        renamePicks.append(*during.action);
                    if (during.action
                        && (during.action->kind == ActionKind::MarkAllFolder
                            || during.action->kind == ActionKind::MarkAllTag))
                        markAllPicks.append(during.action->a);
                }
            }
            m_foldersChangedAtService = m_foldersChanged;
            const QStringList renameable = renameLabels();
            m_foldersRenamedInTheWindow.clear();
            // Two widened renames of one folder: the one first in the script
            // renames it, and a later one leaves it alone whenever it comes.
            // Renames made during one pass come in the order its requests
            // go out side by side, in either run, and whichever came first
            // would name the folder.
            m_renamesOfAFolderRenamedBefore.clear();
            std::sort(renamePicks.begin(), renamePicks.end(),
                      [](const Action &a, const Action &b) { return a.tag < b.tag; });
            for (const Action &rename : std::as_const(renamePicks)) {
                if (!renameable.isEmpty()) {
                    const QString label = renameable.at(rename.a % renameable.size());
                    if (m_wide && m_foldersRenamedInTheWindow.contains(label)) {
                        m_renamesOfAFolderRenamedBefore.insert(rename.tag);
                        continue;
                    }
                    m_labelsNotToTag.insert(label);
                    m_foldersChanged.insert(label);
                    if (m_wide) {
                        m_foldersRenamedInTheWindow.insert(label);
                        m_foldersRenamedInTheWindow.insert(windowFolderName(rename.tag));
                    }
                }
            }
            // The labels such a feed is filed under, at the start or by a
            // step of the script: a mark-all of one covers the feed's items
            // only while the unsubscribe has not reached the service, and
            // the two can reach it in either order (both made during one
            // pass, at requests that one run asks for in another order
            // than its twin, or on threads of their own).
            m_labelsLeft.clear();
            for (const SampleFeed &feed : state.account->feeds()) {
                if (m_feedsLeft.contains(feed.streamId))
                    m_labelsLeft.unite(QSet<QString>(feed.folders.cbegin(), feed.folders.cend()));
            }
            for (const Change &change : std::as_const(changes)) {
                const bool files = change.kind == ChangeKind::FileIntoFolder
                    || change.kind == ChangeKind::LabelToFolder;
                if (files && !baseFeeds.isEmpty() && !m_baseLabels.isEmpty()
                    && m_feedsLeft.contains(baseFeeds.at(change.a % baseFeeds.size())))
                    m_labelsLeft.insert(m_baseLabels.at(change.b % m_baseLabels.size()));
            }
            // The labels a step files a feed out of or into (the feed's
            // folders at the start, and those a step files it under): a
            // mark-all of one covers the feed's items only while the feed
            // is filed there when its write reaches the service, and a
            // mark-all made again after the faults, or on a thread of its
            // own beside the pass, reaches it before the filing in one run
            // and after it in the other. The widened mark-alls choose
            // others.
            m_foldersRefiled.clear();
            QSet<QString> refiledFeeds;
            for (const Change &change : std::as_const(changes)) {
                const bool files = change.kind == ChangeKind::FileIntoFolder
                    || change.kind == ChangeKind::LabelToFolder
                    || change.kind == ChangeKind::FileIntoNewFolder
                    || change.kind == ChangeKind::FileIntoLastFolder;
                if (!files || baseFeeds.isEmpty() || m_baseLabels.isEmpty())
                    continue;
                // Filing under a label added to its folders keeps the feed
                // in the others; every other filing moves it out of them.
                if (change.kind != ChangeKind::LabelToFolder)
                    refiledFeeds.insert(baseFeeds.at(change.a % baseFeeds.size()));
                if (change.kind == ChangeKind::FileIntoFolder
                    || change.kind == ChangeKind::LabelToFolder)
                    m_foldersRefiled.insert(m_baseLabels.at(change.b % m_baseLabels.size()));
            }
            for (const SampleFeed &feed : state.account->feeds()) {
                if (refiledFeeds.contains(feed.streamId))
                    m_foldersRefiled.unite(
                        QSet<QString>(feed.folders.cbegin(), feed.folders.cend()));
            }
            // The labels the items of a feed the script subscribes to
            // carry, whenever it comes: a mark-all of one covers them only
            // when the subscribe reached the service first, and the two
            // reach it in either order, in the twin as in the disturbed run
            // (both made during one pass, on threads of their own or at
            // requests that one run asks for in another order, or a
            // subscribe that failed made again as the pass ends). The
            // widened mark-alls choose others.
            m_labelsOfItemsMade.clear();
            for (qsizetype i = 0; i < feedsMade.size(); ++i)
                m_labelsOfItemsMade.unite(
                    labelsOfItemsMade(*state.account, feedsMade.at(i), itemsMade.at(i)));
            const QStringList markable = markAllLabels();
            for (const int a : std::as_const(markAllPicks)) {
                if (!markable.isEmpty())
                    m_labelsNotToTag.insert(markable.at(a % markable.size()));
            }
            m_baseItems.clear();
            for (const SampleItem &item : state.account->items())
                m_baseItems.insert(item.id);
        });
        m_service->withState([this](ReaderServiceState &state) {
            state.clock = [this] { return nowUsec(); };
            state.failureFor = [this](const TestHttpRequest &request, ReaderServiceState &service) {
                return failureFor(request, service);
            };
            state.newFeedNumber = nullptr;
            state.makeNewFeedItems = nullptr;
            state.beforeAnswer = nullptr;
            if (m_wide) {
                state.makeNewFeedItems
                    = [this](ReaderAccount &account, const SampleFeed &feed, int count,
                             qint64 now) { addItemsAsStarted(account, feed, count, now); };
                state.beforeAnswer = [this](const TestHttpRequest &, ReaderServiceState &service) {
                    return madeFeedsInAddressOrder(*service.account);
                };
            }
        });

        QElapsedTimer stepTimer;
        stepTimer.start();
        const bool trace = qEnvironmentVariableIsSet("TAVIK_SIM_TRACE");
        for (qsizetype i = 0; i < script.steps.size() && !m_hung; ++i) {
            if (trace)
                std::cout << "  step " << i << " after " << stepTimer.restart() << " ms"
                          << std::endl;
            const Step &step = script.steps.at(i);
            switch (step.kind) {
            case Step::Kind::Pass:
                runPass(step, disturbed, int(i));
                break;
            case Step::Kind::Change:
                m_service->withState(
                    [&](ReaderServiceState &state) { applyChange(*step.change, state, true); });
                break;
            case Step::Kind::Action:
                runAction(step, disturbed);
                break;
            case Step::Kind::Network: {
                {
                    QMutexLocker locker(&m_planMutex);
                    m_network = step.network;
                }
                // Back online, the user makes again what failed meanwhile.
                if (step.network == Network::Online && !m_retries.isEmpty())
                    retryFailedActions();
                break;
            }
            }
        }

        // The run's end, also a hang's: endRun's waits may add to the
        // outcome.
        const auto ended = [this] {
            endRun();
            return m_outcome;
        };
        if (m_hung)
            return ended();
        // The faults end; what the user saw fail, the user does again.
        {
            QMutexLocker locker(&m_planMutex);
            m_plan = PassPlan();
            m_network = Network::Online;
        }
        if (m_wide && !m_connector.getAuthentication())
            signInAgain();
        m_actions->waitUntilIdle();
        retryFailedActions();
        // What the window did not show yet (a folder to rename), the user
        // finds after the next refresh.
        if (!m_retries.isEmpty()) {
            m_clock.advance(700);
            runRefresh();
            settle();
            retryFailedActions();
        }

        if (trace)
            std::cout << "  retries after " << stepTimer.restart() << " ms" << std::endl;
        if (m_hung)
            return ended();
        m_outcome.listingStamped = !single(QStringLiteral("SELECT info FROM info WHERE type = ?"),
                                           { QStringLiteral("lastArticlesIDRefresh") })
                                        .isEmpty();
        m_clock.advance(700);
        runRefresh();
        settle();
        // The kept items the next full cycle lists, if any.
        std::optional<QSet<QString>> storedWhileKeptUnlisted;
        if (UnsubscribedFeeds::keptItemsToList())
            storedWhileKeptUnlisted = storedItems();
        m_outcome.ends.append(snapshotWithoutFlags());
        m_outcome.brokenUnreadAtTheCap.append(brokenUnreadAtTheCap());
        if (trace)
            std::cout << "  refresh after " << stepTimer.restart() << " ms" << std::endl;
        if (m_hung)
            return ended();
        m_clock.advance(3600);
        if (!waitFor([this] { return m_engine->cacheAllFeedsInBackground(); }, 1,
                     "the full cycle to start"))
            m_outcome.violations.append(QStringLiteral("the last full cycle did not start"));
        waitFor([this] { return !m_engine->fullCacheCycle().isRunning(); }, 120000,
                "the last full cycle");
        settle();
        m_outcome.ends.append(snapshot({ QStringLiteral("fresh") }));
        m_outcome.brokenUnreadAtTheCap.append(brokenUnreadAtTheCap());
        if (trace)
            std::cout << "  full cycle after " << stepTimer.restart() << " ms" << std::endl;
        if (m_wide && !m_hung) {
            // What the user sees after the next start, rows in the order
            // the service gives them.
            m_clock.advance(3600);
            startWindow();
            settle();
            m_outcome.ends.append(orderedRows());
        }
        m_service->withState([this, &storedWhileKeptUnlisted](ReaderServiceState &state) {
            for (const SampleItem &item : state.account->items()) {
                if (item.streams.contains(QStringLiteral("state/com.google/created")))
                    m_outcome.created.append(ReaderItemId::hex(item.id));
                if (!item.shares.isEmpty() && !state.account->isSubscribed(item.streamId))
                    m_outcome.sharedOutside.append(ReaderItemId::hex(item.id));
                const bool kept = item.streams.contains(QStringLiteral("state/com.google/starred"))
                    || item.streams.contains(QStringLiteral("state/com.google/broadcast"))
                    || item.streams.contains(QStringLiteral("state/com.google/like"));
                if (kept && !state.account->isSubscribed(item.streamId)) {
                    m_outcome.keptOutside.append(ReaderItemId::hex(item.id));
                    if (storedWhileKeptUnlisted
                        && !storedWhileKeptUnlisted->contains(ReaderItemId::hex(item.id)))
                        m_outcome.keptUnlisted.append(ReaderItemId::hex(item.id));
                }
                if (kept)
                    m_outcome.kept.append(ReaderItemId::hex(item.id));
                if (!state.account->isSubscribed(item.streamId)
                    && !item.streams.contains(QStringLiteral("state/com.google/created")))
                    m_outcome.outside.append(ReaderItemId::hex(item.id));
                if (madeInTheWindow(item.streamId))
                    m_outcome.windowItems.append(ReaderItemId::hex(item.id));
            }
            for (const SampleFeed &feed : state.account->feeds()) {
                if (!feed.subscribed)
                    m_outcome.feedsGone.append(feed.streamId);
            }
        });
        return ended();
    }

    void retryFailedActions()
    {
        const QList<Target> retries = m_retries;
        m_retries.clear();
        for (Target target : retries) {
            // The user marks again the folder the window shows: one renamed
            // in the window since the mark-all failed, under its new name.
            // The twin's mark-all went through before the rename.
            const bool marksAll
                = target.kind == ActionKind::MarkAllFolder || target.kind == ActionKind::MarkAllTag;
            if (marksAll) {
                QMutexLocker locker(&m_threadsMutex);
                target.stream = m_renamedInTheWindowTo.value(target.stream, target.stream);
            }
            doAction(target);
        }
        m_actions->waitUntilIdle();
    }

    void endRun()
    {
        if (m_service)
            m_service->withState([](ReaderServiceState &state) {
                state.failureFor = nullptr;
                state.clock = nullptr;
            });
        if (m_actions) {
            m_actions->waitUntilIdle();
            m_actions.reset();
        }
        joinActionThreads();
    }

    void settle()
    {
        waitFor([this] { return m_engine->isIdle(); }, 120000, "the engine to be idle");
        m_engine->state().isCurrentlyLoading = false;
        waitForTokenRefresh();
    }

    // A token refresh that outlives the pass never ends: every later signing
    // would queue behind it, and each pass would give up only after the
    // sign-in probe's long wait, making no request at all.
    void waitForTokenRefresh()
    {
        // A wait of no time answers whether a refresh is under way.
        if (const auto auth = m_connector.getAuthentication())
            waitFor([&auth] { return auth->waitForCompletionWithTimeout(0); }, RefreshEndMs,
                    "the token refresh to end");
    }

    // Runs `work` on a QThread, as the refresh timer's thread runs it (the
    // probe waits in an event loop of its own), serving the main thread
    // until it ends.
    void onQThread(const std::function<void()> &work)
    {
        // A thread of the registry, as the timer's is: a quit stops it.
        auto done = std::make_shared<std::atomic<bool>>(false);
        if (!ThreadRegistry::instance().startWorker(QStringLiteral("Simulated refresh"),
                                                    [work, done] {
                                                        work();
                                                        *done = true;
                                                    }))
            return;
        waitFor([&] { return done->load(); }, 120000, "a refresh");
    }

    // A wait that times out is a hang: the seed fails.
    bool waitFor(const std::function<bool()> &condition, int timeoutMs, const char *what)
    {
        // Once quitting has begun the main thread waits for nothing but the
        // threads' end (restartAfterQuit).
        if (spinUntil([&] { return m_quitStruck.load() || condition(); }, timeoutMs))
            return !m_quitStruck.load();
        if (timeoutMs > 1)
            noteHang(timeoutMs, what);
        return false;
    }

    // The run stops taking steps after a hang: each later pass would wait
    // as long again, and the seed fails already.
    void noteHang(int timeoutMs, const char *what)
    {
        m_hung = true;
        m_outcome.violations.append(QStringLiteral("a wait timed out after %1 ms: %2")
                                        .arg(timeoutMs)
                                        .arg(QLatin1String(what)));
    }

    // A sign-in as the window makes it: a refresh token and an access
    // token the service issued.
    void signInAgain()
    {
        const QPair<QString, QString> tokens = m_service->issueTokens();
        const auto auth = newAuthentication();
        auth->setRefreshToken(tokens.first);
        auth->setAccessToken(tokens.second);
        m_connector.setAuthentication(auth);
    }

    // An authentication for the stand-in service's sign-in, holding no
    // token yet.
    std::shared_ptr<GTMOAuth2Authentication> newAuthentication() const
    {
        const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(m_service->port());
        return GTMOAuth2Authentication::authenticationWithServiceProvider(
            QStringLiteral("Google"), QUrl(QString::fromLatin1(origin + "/o/oauth2/token")),
            QStringLiteral("urn:ietf:wg:oauth:2.0:oob"), QStringLiteral("id"),
            QStringLiteral("secret"));
    }

    // The sign-in a new process reads from the keychain: what the old one
    // kept (the refresh token), and nothing it held in memory. A token
    // refresh the quit cut off never hears back once its thread has ended;
    // the process that made it is gone, and every signing of an
    // authentication carried over would wait behind it.
    void signInFromKeychain()
    {
        const auto kept = m_connector.getAuthentication();
        if (!kept)
            return;
        const auto auth = newAuthentication();
        auth->setKeysForPersistenceResponseString(kept->persistenceResponseString());
        m_connector.setAuthentication(auth);
    }

    // The access token has run out as a widened pass begins: the probe
    // refreshes it first.
    void expireToken()
    {
        if (const auto auth = m_connector.getAuthentication())
            auth->setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(-60));
    }

    // The window after a quit: the engine's threads end as the program's
    // do, and a new window starts over the store.
    void restartAfterQuit()
    {
        const QStringList unfinished = ThreadRegistry::instance().stopAll(QuitWaitMs);
        if (!unfinished.isEmpty())
            m_outcome.violations.append(QStringLiteral("threads still running after the quit: ")
                                        + unfinished.join(QStringLiteral(", ")));
        // The window's own flows end as their requests do. The engine's
        // busy flags are not asked: work that waited for the main thread
        // to hand its result over ends without it, as the process would.
        joinActionThreads();
        ThreadRegistry::instance().resumeForTests();
        MainThread::resetQuittingForTests();
        m_quitStruck = false;
        signInFromKeychain();
        startWindow(true);
    }

    // The user's action outside a pass, its faults on the window's own
    // requests.
    void runAction(const Step &step, bool disturbed)
    {
        m_service->clearRequests();
        {
            QMutexLocker locker(&m_planMutex);
            m_plan = PassPlan();
            m_plan.active = !step.faults.isEmpty();
            m_plan.disturbed = disturbed;
            m_plan.kind = PassKind::Window;
            m_plan.faults = step.faults;
            m_plan.struck = QList<bool>(step.faults.size(), false);
        }
        Target target;
        m_service->withState(
            [&](ReaderServiceState &state) { target = resolve(*step.action, state); });
        doAction(target);
        m_actions->waitUntilIdle();
        {
            QMutexLocker locker(&m_planMutex);
            m_plan.active = false;
        }
        // The user sees the write fail and makes it again at once, before
        // the service changes anything else (offline, once back online).
        if (m_wide && !m_retries.isEmpty() && m_network == Network::Online)
            retryFailedActions();
    }

    // A window started over the store: a new sidebar and engine, the tree
    // built from what the last run kept, and the full cycle it starts.
    void startWindow(bool afterQuit = false)
    {
        if (!afterQuit)
            waitFor([this] { return m_engine->isIdle(); }, 120000,
                    "the engine to be idle at a start");
        m_engine.reset();
        m_sidebar = std::make_unique<Sidebar>();
        for (const char *section : { "1", "2", "3", "4" })
            m_sidebar->addSection(QString::fromLatin1(section), QString::fromLatin1(section));
        startEngine();
        if (m_wide)
            expireToken();
        m_engine->populateOutlineContents();
        waitFor([this] { return !m_engine->state().isBuildingSidebar.load(); }, 120000,
                "the sidebar's build at a start");
        waitFor([this] { return !m_engine->fullCacheCycle().isRunning() && m_engine->isIdle(); },
                120000, "the start's full cycle");
        waitForTokenRefresh();
    }

    void runPass(const Step &step, bool disturbed, int index)
    {
        m_service->clearRequests();
        QList<During> during = step.during;
        const QList<During> heldBack = m_wide ? holdBackCrossingChanges(during) : QList<During>();
        {
            QMutexLocker locker(&m_planMutex);
            m_plan = PassPlan();
            m_plan.active = true;
            m_plan.disturbed = disturbed;
            m_plan.kind = step.pass;
            m_plan.faults = step.faults;
            m_plan.struck = QList<bool>(step.faults.size(), false);
            // The plain scripts' change and action come at the first request
            // of their kind, the change first.
            if (step.change)
                m_plan.during.append({ step.change, std::nullopt, step.duringOn, 0 });
            if (step.action)
                m_plan.during.append({ std::nullopt, step.action, step.duringOn, 0 });
            m_plan.during += during;
            m_plan.maxThreads = threadsNow();
        }
        m_sampledThreads = threadsNow();
        if (step.pass == PassKind::Start) {
            startWindow();
        } else {
            m_engine->context().readAhead.setEnabled(step.readAhead);
            if (m_wide)
                expireToken();
            if (step.pass == PassKind::Refresh) {
                // The widened scripts refresh as the timer does: the sign-in
                // probe first.
                if (m_wide)
                    onQThread([this] { m_engine->refresh().updateUnreadCount(); });
                else
                    runRefresh();
            } else {
                if (!m_engine->cacheAllFeedsInBackground() && !MainThread::isQuitting())
                    m_outcome.violations.append(
                        QStringLiteral("step %1: the full cycle did not start").arg(index));
                waitFor([this] { return !m_engine->fullCacheCycle().isRunning(); }, 120000,
                        "a full cycle");
            }
        }
        settle();
        if (step.pass == PassKind::Start)
            m_engine->context().readAhead.setEnabled(step.readAhead);

        PassPlan plan;
        {
            QMutexLocker locker(&m_planMutex);
            plan = m_plan;
            m_plan.active = false;
        }
        plan.maxThreads = std::max(plan.maxThreads, m_sampledThreads.load());
        if (step.pass == PassKind::Refresh || step.pass == PassKind::FullCycle)
            checkCountAtTheCap(step, plan, index);
        if (plan.quit) {
            // The ask bound holds for each process: the pass up to the quit,
            // then the new window's start.
            checkBounds(plan, -1);
            m_service->clearRequests();
            restartAfterQuit();
            m_engine->context().readAhead.setEnabled(step.readAhead);
        }
        // What the pass never asked for in time comes after it, then what
        // it held back.
        for (const During &during : plan.during + heldBack) {
            if (during.change)
                m_service->withState(
                    [&](ReaderServiceState &state) { applyChange(*during.change, state); });
            if (during.action) {
                // This one runs here, on the main thread: the pass's own
                // actions end first, as one of them may wait for the main
                // thread while holding what this one needs (a rename's list
                // apply).
                joinActionThreads();
                Target target;
                m_service->withState(
                    [&](ReaderServiceState &state) { target = resolve(*during.action, state); });
                doAction(target);
            }
        }
        joinActionThreads();
        // A pass the quit ended and the start after it are not the twin's
        // pass: their batches are not held to its count.
        checkBounds(plan, plan.quit ? -1 : index);
        // The sign-in the probe gave up after a fault, the user makes again.
        if (m_wide && !m_connector.getAuthentication())
            signInAgain();
        // The user sees a write fail as the pass ends, and does it again
        // then, before the service changes anything else; what still fails
        // (a folder the window does not show yet) waits for the end.
        if (!m_retries.isEmpty() && m_network == Network::Online)
            retryFailedActions();
        m_clock.advance(step.pass == PassKind::Refresh ? 700 : 3600);
    }

    // --- Faults -------------------------------------------------------------------

    // Server thread, with the service's state held.
    std::optional<InjectedFailure> failureFor(const TestHttpRequest &request,
                                              ReaderServiceState &state)
    {
        const RequestKind kind = kindOf(request);
        std::optional<InjectedFailure> failure;
        QMutexLocker locker(&m_planMutex);
        releaseHeld(kind);
        const int ordinal = m_plan.active ? m_plan.seen[int(kind)]++ : 0;
        if (m_plan.active)
            fireDuring(kind, ordinal, state);
        if (kind == RequestKind::IdListing)
            notePage(request, state);
        if (kind == RequestKind::SubscriptionList) {
            for (const SampleFeed &feed : state.account->feeds()) {
                if (!feed.subscribed)
                    m_outcome.feedsListedWithout.insert(feed.streamId);
            }
        }
        if (kind == RequestKind::Items)
            noteServedBare(request, state);
        if (m_disturbed && m_network != Network::Online) {
            const bool refused = m_network == Network::Offline
                || (kind == RequestKind::Write && m_network == Network::WritesRefused);
            if (refused) {
                const PassKind pass = m_plan.active ? m_plan.kind : PassKind::Window;
                InjectedFailure offline;
                if (m_network == Network::Offline) {
                    m_outcome.tally.byRequest[int(FaultKind::Offline)][int(kind)] += 1;
                    m_outcome.tally.byPass[int(FaultKind::Offline)][int(pass)] += 1;
                    offline.dropConnection = true;
                } else {
                    m_outcome.tally.byRequest[int(FaultKind::FailureStatus)][int(kind)] += 1;
                    m_outcome.tally.byPass[int(FaultKind::FailureStatus)][int(pass)] += 1;
                    offline.statusCode = 500;
                }
                return offline;
            }
        }
        if (!m_plan.active)
            return brokenItemsDamage(kind);
        m_plan.maxThreads = std::max(m_plan.maxThreads, threadsNow());
        if (m_plan.disturbed) {
            for (qsizetype i = 0; i < m_plan.faults.size(); ++i) {
                const Fault &fault = m_plan.faults.at(i);
                if (m_plan.struck.at(i) || fault.on != kind || fault.ordinal != ordinal)
                    continue;
                m_plan.struck[i] = true;
                m_outcome.tally.byRequest[int(fault.kind)][int(kind)] += 1;
                m_outcome.tally.byPass[int(fault.kind)][int(m_plan.kind)] += 1;
                if (kind == RequestKind::Items) {
                    ++m_plan.itemFaults;
                    if (fault.kind == FaultKind::NoReply)
                        m_plan.unanswered.insert(request.body);
                    if (fault.kind == FaultKind::DamagedEntries)
                        m_plan.damagedRows += fault.entries;
                }
                failure = play(fault, kind);
                if (kind == RequestKind::Items && failure->damage)
                    failure->damage = cutNoted(failure->damage, idsAsked(request));
                break;
            }
        }
        const std::optional<InjectedFailure> broken = brokenItemsDamage(kind);
        if (kind == RequestKind::Items)
            noteItemsRequest(request);
        if (!failure)
            return broken;
        if (broken && failure->damage)
            failure->damage = [first = broken->damage, then = failure->damage](QByteArray &body) {
                first(body);
                then(body);
            };
        else if (broken)
            failure->damage = broken->damage;
        return failure;
    }

    // Server thread, with the plan's lock held: `damage`, and the requests
    // the rows after the reply take when it leaves the reply cut short (a
    // cut, an entry cut inside a character).
    std::function<void(QByteArray &)> cutNoted(std::function<void(QByteArray &)> damage,
                                               const QList<qint64> &ids)
    {
        QList<bool> askedBefore;
        for (const qint64 id : ids)
            askedBefore.append(m_plan.rowsAsked.contains(id));
        return [this, damage = std::move(damage), askedBefore](QByteArray &body) {
            damage(body);
            if (body.trimmed().endsWith("</feed>"))
                return;
            const qsizetype whole = body.count("</entry>");
            const qsizetype again
                = whole < askedBefore.size() ? askedBefore.sliced(whole).count(true) : 0;
            QMutexLocker locker(&m_planMutex);
            if (!m_plan.active)
                return;
            const qsizetype fit = m_plan.fewestCut > 0 ? std::min(m_plan.fewestCut, whole) : whole;
            const int requests = requestsAfterCut(askedBefore.size(), whole, again, fit);
            m_plan.afterCuts += std::max(0, requests - 2);
            if (whole > 0)
                m_plan.fewestCut = fit;
        };
    }

    // With the plan's lock held: the items the first sync's page of the
    // reading list (from the beginning, 2,500 items) names, and those it
    // leaves out past it, as the service holds them now; and likewise for a
    // feed's own listing from its beginning (a feed found added is listed
    // from its newest 100 or 200). No other listing of the reading list
    // counts: one since a stamp pages nothing out of the account, and the
    // newest item's own listing (one item) would leave out every other,
    // letting go of items either run lost.
    void notePage(const TestHttpRequest &request, const ReaderServiceState &state)
    {
        static const int FirstSyncPage = 2500;
        const FormFields fields(request.query);
        const QStringList streams = fields.values(QStringLiteral("s"));
        if (streams.size() != 1 || !fields.values(QStringLiteral("xt")).isEmpty()
            || fields.values(QStringLiteral("ot")) != QStringList { QStringLiteral("0") })
            return;
        const bool readingList
            = streams.first() == QLatin1String("user/-/state/com.google/reading-list");
        const bool feed = streams.first().startsWith(QLatin1String("feed/"));
        ReaderStreamQuery query = ReaderStreamQuery::fromFields(fields, 20);
        const int page = query.count;
        if (!(readingList && page == FirstSyncPage) && !feed)
            return;
        query.count = std::numeric_limits<int>::max() / 2;
        const QList<ReaderStreamQuery::Entry> entries = query.items(*state.account).entries;
        QSet<QString> &in = readingList ? m_outcome.pagedIn : m_outcome.addedIn;
        QSet<QString> &out = readingList ? m_outcome.pagedOut : m_outcome.addedOut;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const QString id = ReaderItemId::hex(entries.at(i).item->id);
            (i < page ? in : out).insert(id);
            // A first sync done again (its stamp never written) after a
            // feed was found added names the feed's older items again.
            if (readingList && i < page && m_outcome.addedOut.contains(id))
                m_outcome.pagedAfterAdded.insert(id);
        }
        // The items of a feed unsubscribed from at this moment are left out
        // too: a feed unsubscribed and subscribed again at the service while
        // a first sync runs is named alike by the lists before and after, so
        // no pass finds it added, and only the other run's page named them.
        if (readingList) {
            for (const SampleItem &item : state.account->items()) {
                if (!state.account->isSubscribed(item.streamId)) {
                    out.insert(ReaderItemId::hex(item.id));
                    m_outcome.unsubscribedOut.insert(ReaderItemId::hex(item.id), item.streamId);
                }
            }
        }
    }

    // With the plan's lock held.
    void noteItemsRequest(const TestHttpRequest &request)
    {
        const QList<qint64> ids = idsAsked(request);
        for (const qint64 id : m_broken)
            m_plan.brokenAsked += ids.contains(id) ? 1 : 0;
        for (const qint64 id : ids)
            m_plan.rowsAsked.insert(id);
    }

    // With the plan's lock held, in a pass or not: the items the reply
    // serves without any category.
    void noteServedBare(const TestHttpRequest &request, const ReaderServiceState &state)
    {
        const ReaderAccount &account = *state.account;
        for (const qint64 id : idsAsked(request)) {
            const SampleItem *item = account.item(id);
            if (item && ReaderItemReplies::categories(account, *item).isEmpty())
                m_outcome.servedBare.insert(ReaderItemId::hex(id));
        }
    }

    InjectedFailure play(const Fault &fault, RequestKind kind)
    {
        InjectedFailure failure;
        switch (fault.kind) {
        case FaultKind::NoReply:
            failure.dropConnection = true;
            break;
        case FaultKind::FailureStatus:
            failure.statusCode = fault.at % 2 == 0 ? 500 : 503;
            break;
        case FaultKind::HtmlPage:
            failure.damage = [](QByteArray &body) {
                body = "<html><head><title>Sign in</title></head><body>Service "
                       "unavailable</body></html>";
            };
            failure.contentType = "text/html; charset=utf-8";
            break;
        case FaultKind::Cut:
            failure.damage
                = [at = fault.at](QByteArray &body) { body.truncate(body.size() * at / 1000); };
            break;
        case FaultKind::EmptyReply:
            failure.damage = emptyReply;
            break;
        case FaultKind::DamagedEntries:
            failure.damage = [fault](QByteArray &body) { damageEntries(body, fault); };
            break;
        case FaultKind::Held:
            failure.delayMs = HeldMs;
            // In the widened scripts, sometimes until the next request of
            // its kind comes in (or a few seconds pass): an older reply
            // lands after a newer one.
            if (m_wide && fault.at % 2 == 1) {
                auto gate = std::make_shared<std::atomic<bool>>(false);
                m_heldGates[int(kind)].append(gate);
                failure.delayMs = 0;
                QElapsedTimer since;
                since.start();
                failure.heldUntil
                    = [gate, since] { return gate->load() || since.elapsed() > HeldUntilNextMs; };
            }
            break;
        case FaultKind::Stop:
            failure.cutMidBody = true;
            pressStop();
            break;
        case FaultKind::Quit:
            failure.cutMidBody = true;
            m_plan.quit = true;
            MainThread::beginQuitting();
            m_quitStruck = true;
            break;
        case FaultKind::Offline:
            failure.dropConnection = true;
            break;
        }
        return failure;
    }

    // With the plan's lock held: the changes and actions due at this
    // request, in the order the script gives them.
    void fireDuring(RequestKind kind, int ordinal, ReaderServiceState &state)
    {
        for (qsizetype i = 0; i < m_plan.during.size();) {
            const During during = m_plan.during.at(i);
            if (during.on != kind || during.ordinal != ordinal) {
                ++i;
                continue;
            }
            m_plan.during.removeAt(i);
            if (during.change) {
                applyChange(*during.change, state);
                state.account->invalidateListings();
            }
            if (during.action) {
                const Target target = resolve(*during.action, state);
                ++m_actionsPosted;
                MainThread::post([this, target] {
                    startAction(target);
                    --m_actionsPosted;
                });
            }
        }
    }

    // With the plan's lock held: a request of `kind` releases the replies
    // held for the next one of their kind.
    void releaseHeld(RequestKind kind)
    {
        for (const auto &gate : m_heldGates.take(int(kind)))
            gate->store(true);
    }

    // Items broken for good: an undefined entity in the title of each, in
    // every reply that holds it.
    void chooseBrokenItems(const Script &script, bool disturbed)
    {
        m_broken.clear();
        m_brokenInEitherRun.clear();
        if (script.brokenItems == 0)
            return;
        m_service->withState([&](ReaderServiceState &state) {
            const QList<SampleItem> &items = state.account->items();
            const qsizetype count = items.size();
            const qsizetype first = qsizetype(script.seed * 7919 % quint64(count));
            const qsizetype stride = script.brokenSideBySide ? 1 : count / script.brokenItems;
            for (int i = 0; i < script.brokenItems; ++i) {
                const qint64 id = items.at((first + i * stride) % count).id;
                m_outcome.broken.append(ReaderItemId::hex(id));
                m_brokenInEitherRun.append(id);
                if (disturbed)
                    m_broken.append(id);
            }
        });
    }

    std::optional<InjectedFailure> brokenItemsDamage(RequestKind kind) const
    {
        if (m_broken.isEmpty()
            || (kind != RequestKind::Items && kind != RequestKind::FriendsShares))
            return std::nullopt;
        InjectedFailure failure;
        failure.damage = [ids = m_broken](QByteArray &body) {
            for (const qint64 id : ids) {
                const qsizetype entry = entryOfItem(body, id);
                const qsizetype at = entry < 0 ? -1 : textIn(body, entry);
                if (at >= 0)
                    body.insert(at, "&nbsp;");
            }
        };
        return failure;
    }

    // --- Changes at the service ------------------------------------------------------------

    static QList<SampleFeed *> subscribedFeeds(ReaderAccount &account)
    {
        QList<SampleFeed *> feeds;
        for (SampleFeed &feed : account.feeds()) {
            if (feed.subscribed)
                feeds.append(&feed);
        }
        return feeds;
    }

    static QStringList labelsWhere(const ReaderAccount &account, bool folders)
    {
        QStringList labels;
        for (const QString &label : account.labels()) {
            if (account.isFolder(label) == folders)
                labels.append(label);
        }
        return labels;
    }

    // Items of subscribed feeds, in generation order.
    static QList<SampleItem *> subscribedItems(ReaderAccount &account)
    {
        QList<SampleItem *> items;
        for (const SampleItem &item : account.items()) {
            if (account.isSubscribed(item.streamId))
                items.append(account.item(item.id));
        }
        return items;
    }

    qint64 nowUsec() const { return m_clock.unixSeconds() * 1000000; }

    // What the service's changes pick from: feeds and items in the order
    // they were made and the label names the script knows, none of them
    // made by the user's actions. A write of the user's that lands later in
    // one run than in its twin (it failed, and the user did it again) then
    // changes no later change's choice.
    static bool madeInTheWindow(const QString &streamId)
    {
        return streamId.contains(QLatin1String("://window"));
    }

    // What the service's changes and the user's actions pick from. The
    // widened scripts pick only what the account held at the start: there
    // a change can come before another in one run and after it in the
    // other, and a pick must not depend on which came first.
    bool pickable(const SampleFeed &feed) const
    {
        return !madeInTheWindow(feed.streamId) && (!m_wide || m_baseFeeds.contains(feed.streamId));
    }
    bool pickable(const SampleItem &item) const
    {
        return !madeInTheWindow(item.streamId) && (!m_wide || m_baseItems.contains(item.id));
    }
    // The number in the name of a feed or folder a change makes.
    int nameFor(int tag) { return m_wide && tag >= 0 ? tag : m_nextServiceName++; }
    int windowNameFor(int tag) { return m_wide && tag >= 0 ? tag : m_nextWindowName++; }
    static QString windowFolderName(int number) { return QStringLiteral("Window %1").arg(number); }
    static QString serviceFeedAddress(int number)
    {
        return QStringLiteral("http://sim%1.example.com/").arg(number);
    }
    static QString windowFeedAddress(int number)
    {
        return QStringLiteral("http://window%1.example.com/feed").arg(number);
    }

    // What a change picks; the same whenever it comes in the widened
    // scripts (see pickable).
    struct ChangePicks
    {
        SampleFeed *feed = nullptr;
        SampleItem *item = nullptr;
        QString label;
        QString labelOfA;
    };
    ChangePicks picksFor(const Change &change, ReaderAccount &account) const
    {
        QList<SampleFeed *> feeds;
        for (SampleFeed &each : account.feeds()) {
            if (pickable(each))
                feeds.append(&each);
        }
        QList<SampleItem *> items;
        for (const SampleItem &each : account.items()) {
            if (pickable(each))
                items.append(account.item(each.id));
        }
        ChangePicks picks;
        picks.feed = feeds.isEmpty() ? nullptr : feeds.at(change.a % feeds.size());
        picks.item = items.isEmpty() ? nullptr : items.at(change.a % items.size());
        const QStringList &labels = m_wide ? m_baseLabels : m_labelNames;
        picks.label = labels.at(change.b % labels.size());
        picks.labelOfA = labels.at(change.a % labels.size());
        return picks;
    }

    // What a change reads or writes of how the account files its feeds:
    // feeds by their stream, labels by name, and the feed last unsubscribed
    // and the folder last made that the follow-ups name. A feed moved out
    // of a folder can leave it empty, so its folders count; a folder's
    // change moves every feed in it. Items added, read or starred, and a
    // new feed, touch none of it.
    QSet<QString> filingFootprint(const Change &change, ReaderAccount &account) const
    {
        const ChangePicks picks = picksFor(change, account);
        QSet<QString> touched;
        const auto feed = [&](const SampleFeed *each) {
            if (!each)
                return;
            touched.insert(each->streamId);
            for (const QString &folder : each->folders)
                touched.insert(QStringLiteral("label:") + folder);
        };
        const auto folder = [&](const QString &label) {
            touched.insert(QStringLiteral("label:") + label);
            for (const SampleFeed &each : account.feeds()) {
                if (each.folders.contains(label))
                    touched.insert(each.streamId);
            }
        };
        const QString lastUnsubscribed = QStringLiteral("last unsubscribed");
        const QString lastFolderMade = QStringLiteral("last folder made");
        switch (change.kind) {
        case ChangeKind::AddItems:
        case ChangeKind::ReadElsewhere:
        case ChangeKind::StarElsewhere:
        case ChangeKind::Subscribe:
            break;
        case ChangeKind::TagElsewhere:
            touched.insert(QStringLiteral("label:") + picks.label);
            break;
        case ChangeKind::Unsubscribe:
            feed(picks.feed);
            touched.insert(lastUnsubscribed);
            break;
        case ChangeKind::SubscribeAgain:
            feed(account.feed(m_lastUnsubscribed));
            touched.insert(lastUnsubscribed);
            break;
        case ChangeKind::FileIntoLastFolder:
            feed(picks.feed);
            if (!m_lastFolderMade.isEmpty())
                folder(m_lastFolderMade);
            touched.insert(lastFolderMade);
            break;
        case ChangeKind::FileIntoFolder:
        case ChangeKind::LabelToFolder:
            feed(picks.feed);
            folder(picks.label);
            break;
        case ChangeKind::FileIntoNewFolder:
            feed(picks.feed);
            touched.insert(lastFolderMade);
            break;
        case ChangeKind::RenameFolder:
            folder(picks.labelOfA);
            touched.insert(lastFolderMade);
            break;
        case ChangeKind::EmptyFolder:
        case ChangeKind::RemoveFolder:
            folder(picks.labelOfA);
            break;
        }
        return touched;
    }

    // The widened passes make their changes as chosen requests come in,
    // and which of two comes first depends on the faults and on the order
    // of requests sent side by side: in either run. Two changes of a pass
    // that file the same feed, or that change a folder and file into it
    // (filed, then the folder removed, leaves the feed without a folder;
    // the other way round, the filing finds no folder and leaves it where
    // it was), end differently in the other order. Of such changes the
    // first the script gives comes during the pass, and the others after
    // it, in the script's order. `during` keeps the first; the others are
    // returned.
    QList<During> holdBackCrossingChanges(QList<During> &during)
    {
        QList<During> after;
        m_service->withState([&](ReaderServiceState &state) {
            QSet<QString> touched;
            QList<During> kept;
            for (const During &each : std::as_const(during)) {
                if (!each.change) {
                    kept.append(each);
                    continue;
                }
                const QSet<QString> mine = filingFootprint(*each.change, *state.account);
                if (mine.intersects(touched)) {
                    after.append(each);
                } else {
                    touched.unite(mine);
                    kept.append(each);
                }
            }
            during = kept;
        });
        return after;
    }

    // `betweenPasses`: a change of its own step, made while no pass runs.
    void applyChange(const Change &change, ReaderServiceState &state, bool betweenPasses = false)
    {
        ReaderAccount &account = *state.account;
        const ChangePicks picks = picksFor(change, account);
        SampleFeed *feed = picks.feed;
        SampleItem *item = picks.item;
        const QString &label = picks.label;
        const QString &labelOfA = picks.labelOfA;
        // A folder the user renames in the window may be renamed at once or,
        // when the window did not show it yet or the write failed, later:
        // whether it is still a folder then depends on the run, so the
        // service's changes leave its name alone from the moment the user
        // chose it. The widened scripts leave it alone from their start:
        // the user chooses it at a request of the pass, which may be a write
        // only one run makes (a queued one replayed after the faults), or at
        // the pass's end, so a change of the same pass would come before the
        // choice in one run and after it in the other.
        const auto labelIsFree = [this](const QString &each) {
            return !m_renamedInTheWindow.contains(each)
                && !(m_wide && m_foldersRenamedInTheWindow.contains(each));
        };
        const bool labelFree = labelIsFree(label);
        const bool labelOfAFree = labelIsFree(labelOfA);
        // The window's rename moves the feeds the service files under the
        // folder as its list shows them when it asks: a feed filed elsewhere
        // between that list and the move ends up under the new name as well,
        // after the move it does not, and the window's thread and the pass's
        // requests (or a rename made again after a fault) choose which. So
        // the widened scripts' changes that file a feed elsewhere leave one
        // filed under such a folder, by either name, where it is.
        const bool feedFree = !feed
            || !QSet<QString>(feed->folders.cbegin(), feed->folders.cend())
                    .intersects(m_foldersRenamedInTheWindow);
        const qint64 now = nowUsec();
        switch (change.kind) {
        case ChangeKind::AddItems:
            if (feed) {
                const QString stream = feed->streamId;
                // Dated as they come: during a pass, never before its clock;
                // in the widened scripts, between two passes, halfway
                // between them, so that a refresh that moved its stamp
                // past what it never listed shows.
                // During a widened pass, a moment after its clock: a
                // mark-all the user makes in the same pass is cut off at the
                // clock and must not cover them, whether its write or they
                // reached the service first (the window's action runs on a
                // thread of its own, and that order is the threads' to
                // choose, in either run).
                const qint64 dated = !m_wide ? now
                    : betweenPasses          ? now - BetweenPassesSeconds * 1000000
                                             : now + 1;
                // The widened scripts number them by the change, as they
                // name what changes make.
                for (int i = 0; i <= change.b % 4; ++i)
                    addSampleItem(account,
                                  m_wide && change.tag >= 0 ? FirstNewItem + change.tag * 16 + i
                                                            : m_nextItem++,
                                  dated, stream);
            }
            break;
        case ChangeKind::ReadElsewhere:
            if (item && !item->readStateLocked)
                account.addStream(*item, QStringLiteral("state/com.google/read"), now);
            break;
        case ChangeKind::StarElsewhere:
            if (item)
                account.addStream(*item, QStringLiteral("state/com.google/starred"), now);
            break;
        case ChangeKind::TagElsewhere:
            if (item && labelFree && !account.isFolder(label))
                account.addStream(*item, QStringLiteral("label/") + label, now);
            break;
        case ChangeKind::Subscribe: {
            const int number = nameFor(change.tag);
            const QString address = serviceFeedAddress(number);
            const QString streamId = QStringLiteral("feed/") + address + QStringLiteral("feed");
            account.addFeed(streamId, QStringLiteral("Simulated %1").arg(number), address);
            if (!m_wide) {
                SampleAccountGenerator::addItemsForNewFeed(account, account.feeds().last(), 6, now);
                break;
            }
            addItemsAsStarted(account, account.feeds().last(), 6, now);
            break;
        }
        case ChangeKind::Unsubscribe:
            // As the service's own unsubscribe: a subscription gone takes
            // its folders along.
            if (feed) {
                feed->subscribed = false;
                feed->folders.clear();
                m_lastUnsubscribed = feed->streamId;
            }
            break;
        case ChangeKind::SubscribeAgain:
            for (SampleFeed &each : account.feeds()) {
                if (each.streamId == m_lastUnsubscribed && !each.subscribed)
                    each.subscribed = true;
            }
            break;
        case ChangeKind::FileIntoLastFolder:
            if (feed && feedFree && !m_lastFolderMade.isEmpty()
                && !m_renamedInTheWindow.contains(m_lastFolderMade)
                && account.isFolder(m_lastFolderMade))
                feed->folders = QStringList { m_lastFolderMade };
            break;
        case ChangeKind::FileIntoFolder:
            if (feed && feedFree && labelFree && account.isFolder(label))
                feed->folders = QStringList { label };
            break;
        case ChangeKind::FileIntoNewFolder: {
            const QString created = QStringLiteral("New %1").arg(nameFor(change.tag));
            m_labelNames.append(created);
            if (feed && feedFree) {
                feed->folders = QStringList { created };
                m_lastFolderMade = created;
            }
            break;
        }
        case ChangeKind::RenameFolder: {
            const QString renamed = QStringLiteral("Renamed %1").arg(nameFor(change.tag));
            m_labelNames.append(renamed);
            if (labelOfAFree && account.isFolder(labelOfA)) {
                for (SampleFeed &each : account.feeds()) {
                    for (QString &folder : each.folders) {
                        if (folder == labelOfA)
                            folder = renamed;
                    }
                }
                m_lastFolderMade = renamed;
            }
            break;
        }
        case ChangeKind::EmptyFolder:
            if (labelOfAFree && account.isFolder(labelOfA)) {
                for (SampleFeed &each : account.feeds())
                    each.folders.removeAll(labelOfA);
            }
            break;
        case ChangeKind::RemoveFolder:
            if (labelOfAFree && account.isFolder(labelOfA))
                account.disableLabel(labelOfA);
            break;
        case ChangeKind::LabelToFolder:
            if (feed && labelFree && account.labels().contains(label) && !account.isFolder(label))
                feed->folders.append(label);
            break;
        }
        if (m_wide)
            madeFeedsInAddressOrder(account);
        account.invalidateListings();
    }

    // A new feed's items draw the account's tags: made against the
    // account's tags as it started, and numbered by the feed's own address,
    // they are the same items whether its subscribe (the service's, or the
    // window's) came before or after another change of the pass (a label
    // made a folder, another feed subscribed to), as in a disturbed run it
    // can.
    void addItemsAsStarted(ReaderAccount &account, const SampleFeed &made, int count,
                           qint64 now) const
    {
        ReaderAccount asStarted;
        asStarted.user() = account.user();
        asStarted.friends() = account.friends();
        for (const QString &tag : std::as_const(m_baseTags))
            asStarted.addTag(tag);
        asStarted.addFeed(made.streamId, made.title, made.htmlUrl);
        SampleAccountGenerator::addItemsForNewFeed(asStarted, asStarted.feeds().last(), count, now,
                                                   madeFeedNumber(made.streamId));
        for (const SampleItem &each : asStarted.items())
            account.addItem(each);
    }

    // The labels the items carry that the service makes with `made`
    // (addItemsAsStarted: the same whenever the subscribe comes).
    QSet<QString> labelsOfItemsMade(const ReaderAccount &account, const SampleFeed &made,
                                    int count) const
    {
        ReaderAccount scratch;
        scratch.user() = account.user();
        scratch.friends() = account.friends();
        addItemsAsStarted(scratch, made, count, 0);
        QSet<QString> labels;
        for (const SampleItem &item : scratch.items()) {
            for (auto it = item.streams.cbegin(); it != item.streams.cend(); ++it) {
                if (it.key().startsWith(QLatin1String("label/")))
                    labels.insert(it.key().mid(6));
            }
        }
        return labels;
    }

    // In the widened scripts two subscribes of one pass reach the service in
    // either order, in the twin as in the disturbed run: reads ahead send the
    // lists they wait at side by side, and what a stopped pass never asked
    // for comes after it. What the service serves must not tell which came
    // first: a feed made during the script makes its items from its address
    // alone, and the service lists the feeds made during the script after
    // those of the start, by address (the order a start shows is compared).
    int madeFeedNumber(const QString &streamId) const
    {
        return int(m_baseFeeds.size()
                   + ReaderAccount::sortIdFor(streamId).toULongLong(nullptr, 16) % 16);
    }
    bool madeFeedsInAddressOrder(ReaderAccount &account) const
    {
        return account.orderFeeds([this](const SampleFeed &a, const SampleFeed &b) {
            const bool aMade = !m_baseFeeds.contains(a.streamId);
            const bool bMade = !m_baseFeeds.contains(b.streamId);
            if (aMade != bMade)
                return bMade;
            return aMade && a.streamId < b.streamId;
        });
    }

    // --- The user's actions --------------------------------------------------------------

    Target resolve(const Action &action, ReaderServiceState &state)
    {
        ReaderAccount &account = *state.account;
        Target target;
        target.kind = action.kind;
        // As the service's changes pick, so that a write of the user's
        // landing later changes no later choice.
        // The user acts on what the window shows: in the widened scripts,
        // items of feeds no step of the script unsubscribes from (a pick
        // that does not depend on whether that unsubscribe came yet).
        QList<const SampleItem *> items;
        for (const SampleItem &each : account.items()) {
            if (pickable(each) && (!m_wide || !m_feedsLeft.contains(each.streamId)))
                items.append(&each);
        }
        QStringList feeds;
        for (const SampleFeed &each : account.feeds()) {
            if (pickable(each))
                feeds.append(each.streamId);
        }
        const bool onItem = action.kind == ActionKind::Read || action.kind == ActionKind::Star
            || action.kind == ActionKind::Tag;
        if (onItem && !items.isEmpty()) {
            const SampleItem *item = items.at(action.a % items.size());
            target.item = item->id;
            target.feed = item->streamId;
        } else if (!feeds.isEmpty()) {
            target.feed = feeds.at(action.a % feeds.size());
        }
        // A widened mark-all of a folder or a tag leaves alone the labels
        // that file a feed the script unsubscribes from, as the item
        // actions leave its items, and the folders a step renames, empties
        // or removes: what it covers would depend on whether the
        // unsubscribe or the folder's change came first.
        QStringList labels = m_wide ? m_baseLabels : m_labelNames;
        if (m_wide
            && (action.kind == ActionKind::MarkAllFolder || action.kind == ActionKind::MarkAllTag))
            labels = markAllLabels();
        // So too a widened rename in the window: the service's own rename,
        // emptying or removal of the folder can reach it before or after
        // the user's, whatever pass either comes in.
        if (m_wide && action.kind == ActionKind::RenameFolder)
            labels = renameLabels();
        if (m_wide && action.kind == ActionKind::Tag) {
            labels.removeIf(
                [this](const QString &label) { return m_labelsNotToTag.contains(label); });
        }
        // A label the user chose to rename before is left alone, as the
        // service's changes leave it (applyChange): whether it still names
        // the folder depends on when that rename went through.
        const bool leftAlone = m_wide && action.kind == ActionKind::RenameFolder
            && m_renamesOfAFolderRenamedBefore.contains(action.tag);
        if (!labels.isEmpty() && !leftAlone) {
            const QString label = labels.at(action.a % labels.size());
            if (!m_renamedInTheWindow.contains(label)) {
                target.label = label;
                target.stream = account.labelStream(target.label);
            }
        }
        if (action.kind == ActionKind::MarkAllFeed)
            target.stream = target.feed;
        if (action.kind == ActionKind::Subscribe)
            target.feed = windowFeedAddress(windowNameFor(action.tag));
        if (action.kind == ActionKind::RenameFolder) {
            target.renamed = windowFolderName(windowNameFor(action.tag));
            if (!target.label.isEmpty())
                m_renamedInTheWindow.insert(target.label);
        }
        return target;
    }

    // The labels a widened mark-all of a folder or a tag picks among.
    QStringList markAllLabels() const
    {
        QStringList labels = m_baseLabels;
        labels.removeIf([this](const QString &label) {
            return m_labelsLeft.contains(label) || m_foldersChanged.contains(label)
                || m_foldersRefiled.contains(label) || m_labelsOfItemsMade.contains(label);
        });
        return labels;
    }

    // The labels a widened rename in the window picks among.
    QStringList renameLabels() const
    {
        QStringList labels = m_baseLabels;
        labels.removeIf(
            [this](const QString &label) { return m_foldersChangedAtService.contains(label); });
        return labels;
    }

    // Main thread: the action on a thread of its own, as the window's
    // flows run.
    void startAction(const Target &target)
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        QMutexLocker locker(&m_threadsMutex);
        m_actionThreads.push_back({ std::thread([this, target, done] {
                                        doAction(target);
                                        *done = true;
                                    }),
                                    done });
    }

    // Serves the main thread, which an action may wait for, until every
    // action started has ended.
    void joinActionThreads()
    {
        for (;;) {
            // An action posted by the server's thread and not started yet
            // belongs to the pass as much as one started: it must not come
            // after the clock has moved on.
            if (!spinUntil([&] { return m_actionsPosted.load() == 0; }, 120000))
                noteHang(120000, "the actions posted to start");
            std::vector<ActionThread> threads;
            {
                QMutexLocker locker(&m_threadsMutex);
                threads.swap(m_actionThreads);
            }
            if (threads.empty())
                return;
            for (ActionThread &action : threads) {
                if (!spinUntil([&] { return action.done->load(); }, 120000))
                    noteHang(120000, "an action to end");
                action.thread.join();
            }
        }
    }

    // Any thread. A write the window does not queue and that failed is
    // done again by the user once the faults end.
    void doAction(const Target &target)
    {
        const auto onMain = [](const std::function<void()> &work) {
            if (MainThread::isMainThread())
                work();
            else
                MainThread::runSync(work);
        };
        ArticlePtr article = Article::create();
        // Writes name the item by its feedID, as the parsed article has it.
        article->setPostID(postID(target.item));
        article->setFeedID(postID(target.item));
        article->setSourceID(target.feed);
        bool done = true;
        bool labelKept = target.labelKept;
        switch (target.kind) {
        case ActionKind::Read:
            if (target.item)
                m_actions->markItemAsRead(article);
            break;
        case ActionKind::Star:
            if (target.item)
                m_actions->markItemAsFavor(article);
            break;
        case ActionKind::Tag:
            if (target.item && !target.label.isEmpty()) {
                done = m_connector.editTagsForPost(article, { target.label }, {});
                if (done)
                    onMain([&] { m_engine->addTagToDB(target.label, article->postID()); });
            }
            break;
        case ActionKind::MarkAllFeed:
        case ActionKind::MarkAllFolder:
        case ActionKind::MarkAllTag:
            if (!target.stream.isEmpty()) {
                const qint64 cutOff = target.cutOff != 0 ? target.cutOff : nowUsec();
                done = m_connector.markAllAsRead(target.stream, quint64(cutOff));
                if (done)
                    onMain([&] {
                        MarkAllAsRead(
                            std::shared_ptr<GoogleConnector>(std::shared_ptr<void>(), &m_connector),
                            m_sidebar.get())
                            .markAllArticlesReadOnMain(target.stream, cutOff);
                        if (target.kind == ActionKind::MarkAllFeed)
                            checkFeedMarkedRead(target.stream);
                    });
            }
            break;
        case ActionKind::Unsubscribe:
            if (!target.feed.isEmpty()) {
                done = m_connector.unsubscribeFromFeed(target.feed);
                if (done)
                    onMain([&] { unsubscribedInTheWindow(target.feed); });
            }
            break;
        case ActionKind::Subscribe:
            done = subscribeInTheWindow(target.feed);
            break;
        case ActionKind::RenameFolder:
            if (target.stream.isEmpty())
                break;
            if (!labelKept) {
                const WindowRename renamed = renameInTheWindow(target.stream, target.renamed);
                done = renamed == WindowRename::Renamed;
                labelKept = renamed == WindowRename::OldLabelKept;
            }
            if (labelKept)
                done = deleteTagInTheWindow(target.stream);
            break;
        }
        if (!done) {
            Target again = target;
            again.labelKept = labelKept;
            if (m_wide && again.cutOff == 0
                && (target.kind == ActionKind::MarkAllFeed
                    || target.kind == ActionKind::MarkAllFolder
                    || target.kind == ActionKind::MarkAllTag))
                again.cutOff = nowUsec();
            QMutexLocker locker(&m_threadsMutex);
            m_retries.append(again);
        }
    }

    // The fresh flag is not compared between the runs (see the allowed
    // differences); what a mark-all does to it is checked as it is done:
    // no article of the feed is left unread or fresh, read ones included.
    // Main thread.
    void checkFeedMarkedRead(const QString &feed)
    {
        const qint64 left = single(QStringLiteral("SELECT count(1) FROM articles WHERE sourceID "
                                                  "= ? AND (unread = 1 OR fresh = 1)"),
                                   { feed })
                                .toLongLong();
        if (left > 0)
            m_outcome.violations.append(
                QStringLiteral("a mark-all of %1 left %2 articles unread or fresh")
                    .arg(feed)
                    .arg(left));
    }

    // At 1,000 unread or more the title shows the store's count, not the
    // service's capped one; a refresh that ran whole leaves it so, also
    // when it stored the items of feeds it found added after it took the
    // count, and so does a full cycle, which takes it again at its end.
    // Checked after refreshes and full cycles nothing struck or came into:
    // a user's read during the pass moves both. Main thread.
    void checkCountAtTheCap(const Step &step, const PassPlan &plan, int index)
    {
        if (!step.during.isEmpty() || step.change || step.action || plan.quit
            || m_shell.shownCounts.isEmpty()
            || std::find(plan.struck.cbegin(), plan.struck.cend(), true) != plan.struck.cend())
            return;
        const int stored = LocalUnreadQueries::getUnreadCountFromDB();
        if (stored < UnreadBadgeRules::DatabaseThreshold
            || m_engine->state().numberOfUnread.load() < UnreadBadgeRules::DatabaseThreshold)
            return;
        if (m_shell.shownCounts.last() != stored)
            m_outcome.violations.append(
                QStringLiteral("step %1: the title shows %2 unread at the cap, the store holds %3")
                    .arg(index)
                    .arg(m_shell.shownCounts.last())
                    .arg(stored));
    }

    // The window's subscribe: the service's, then the feed's rows, the
    // engine's list and its first items.
    bool subscribeInTheWindow(const QString &address)
    {
        const QString streamId = m_connector.subscribeToFeed(address);
        if (streamId.isEmpty())
            return false;
        UnsubscribedFeeds::subscribedAgain({ streamId });
        // The window takes the title from the feed's first item: the
        // service's title of the feed, its host's name here.
        const QString title = QUrl(address).host();
        MainThread::runSync([&] {
            // A refresh may have hung the feed there already, from a list
            // that names it.
            for (const QString &parent : { QStringLiteral("2"), QStringLiteral("3") }) {
                const SidebarNodePtr parentNode = m_sidebar->nodeForKey(parent);
                const SidebarNodePtr node = m_sidebar->nodeForKey(streamId);
                if (!(parentNode && node && parentNode->indexOfChild(node) >= 0))
                    m_sidebar->addChild(parent, streamId, title, {});
            }
            auto subscription = std::make_shared<SubscriptionObject>();
            subscription->setIdname(streamId);
            subscription->setTitle(title);
            m_engine->state().editAllSubscriptions([&](QList<SubscriptionObjectPtr> &list) {
                for (const SubscriptionObjectPtr &known : std::as_const(list)) {
                    if (known->idname() == streamId)
                        return;
                }
                list.append(subscription);
            });
        });
        m_engine->loadSubscribedFeed(streamId);
        return true;
    }

    enum class WindowRename { NotRenamed, Renamed, OldLabelKept };

    // The window's rename of a folder row: the service's, then the store,
    // the kept lists and the row. Once the feeds moved, the row takes the
    // new name also when the old label's deletion failed: the window tells
    // the user then that the service may have kept it as a tag.
    WindowRename renameInTheWindow(const QString &key, const QString &name)
    {
        SidebarNodePtr node;
        MainThread::runSync([&] { node = m_sidebar->nodeForKey(key); });
        // Only a folder's row is renamed; one the window does not show yet
        // the user renames once it shows.
        if (!node || node->nodeType() != SidebarNode::Folder)
            return WindowRename::NotRenamed;
        const FolderRenameAtService::Outcome outcome = FolderRenameAtService::renameFolder(
            m_connector, m_engine->subscriptionListApply(), key, name);
        if (!FolderRenameAtService::movedToNewName(outcome))
            return WindowRename::NotRenamed;
        const QString newKey = key.left(key.lastIndexOf(QLatin1Char('/')) + 1) + name;
        {
            QMutexLocker locker(&m_threadsMutex);
            m_renamedInTheWindowTo.insert(key, newKey);
        }
        FolderTagEntries::folderRenamedAtGoogle(key, newKey);
        SubscriptionListApply &listApply = m_engine->subscriptionListApply();
        listApply.apply(listApply.askService(), QStringLiteral("100"));
        TagList(&m_connector).getTagList();
        UnreadCounts(&m_connector).getUnreadCounts();
        MainThread::runSync([&] {
            const qint64 unread = m_engine->state().renameLabel(key, newKey);
            Sidebar &sidebar = *m_sidebar;
            const SidebarNodePtr existing = sidebar.nodeForKey(newKey);
            if (existing && existing != node && existing->nodeType() == SidebarNode::Folder) {
                sidebar.mergeNode(key, newKey);
            } else {
                if (existing && existing != node)
                    sidebar.removeItemFromEveryParent(newKey);
                node->setCaption(name);
                sidebar.moveNode(key, newKey);
            }
            if (unread > 0)
                sidebar.setBadgeFromMain(newKey, unread);
            else
                sidebar.unsetBadgeFromMain(newKey);
        });
        return outcome == FolderRenameAtService::Outcome::Renamed ? WindowRename::Renamed
                                                                  : WindowRename::OldLabelKept;
    }

    // The window's deletion of a tag: the user, told the service may have
    // kept a renamed folder's old label as a tag, deletes it. The store's
    // rows of the label go with the next pass's lists, as for a tag deleted
    // elsewhere.
    bool deleteTagInTheWindow(const QString &label)
    {
        if (!m_connector.disableLabel(label))
            return false;
        MainThread::runSync([&] { m_sidebar->removeItem(label); });
        return true;
    }

    // The window's part of an unsubscribe the service accepted.
    void unsubscribedInTheWindow(const QString &streamId)
    {
        m_sidebar->removeItem(streamId, QStringLiteral("2"));
        m_sidebar->removeItem(streamId, QStringLiteral("3"));
        for (const QString &label : m_engine->state().allLabels())
            m_sidebar->removeItem(streamId, label);
        FolderTagEntries::unsubscribedFromFeedAtGoogle(streamId);
        m_engine->state().editAllSubscriptions([&](QList<SubscriptionObjectPtr> &list) {
            list.removeIf([&](const SubscriptionObjectPtr &s) { return s->idname() == streamId; });
        });
    }

    // --- Bounds while the faults last --------------------------------------------------------

    void checkBounds(const PassPlan &plan, int index)
    {
        // The recommendations are a load of their own, into a table of
        // their own: their requests are not the article rows' asks.
        QSet<qint64> notCounted;
        for (const EGODatabaseRow &row : SQLiteWrapper::sharedManager().executeQuery(
                 QStringLiteral("SELECT postID FROM memdb.recommarticles"))) {
            if (const auto id = ReaderItemId::parse(row.stringForColumnIndex(0)))
                notCounted.insert(*id);
        }
        // A feed subscribed in the window during the pass is loaded by the
        // window's own flow as well as by the pass that finds it added: its
        // items are the window's asks as much as the pass's.
        m_service->withState([&](ReaderServiceState &state) {
            for (const SampleItem &item : state.account->items()) {
                if (madeInTheWindow(item.streamId))
                    notCounted.insert(item.id);
            }
        });
        QHash<qint64, int> asked;
        QHash<qint64, int> sharesAsked;
        QHash<QByteArray, int> unansweredSeen;
        int itemRequests = 0;
        // The friends' shares are asked by the load of the pass that listed
        // them, three times a pass at the most; a step may run more than
        // one pass (a refresh that runs again as the window subscribes), and
        // a share one pass set aside is asked again by the next. Each
        // friends' list the step read (its first page) begins a pass's load
        // with a bound of its own; an engine that asked again without
        // listing again is still held to three.
        int shareLoads = 0;
        const bool trace = qEnvironmentVariableIsSet("TAVIK_SIM_TRACE");
        for (const TestHttpRequest &request : m_service->requests()) {
            if (trace && request.path.startsWith("/reader/"))
                std::cout << "    " << request.method.constData() << " " << request.path.constData()
                          << " " << idsAsked(request).size() << " ids from "
                          << (idsAsked(request).isEmpty()
                                  ? QString()
                                  : ReaderItemId::hex(idsAsked(request).first()))
                                 .toStdString()
                          << (isFriendsItems(request) ? " (friends)" : "") << " "
                          << request.target.left(160).constData() << std::endl;
            const RequestKind kind = kindOf(request);
            if (kind == RequestKind::IdListing
                && request.target.contains("s=user/-/state/com.google/broadcast-friends&")
                && !request.target.contains("&c="))
                ++shareLoads;
            if (kind != RequestKind::Items && kind != RequestKind::FriendsShares)
                continue;
            if (plan.unanswered.contains(request.body) && ++unansweredSeen[request.body] == 2)
                continue;
            const QList<qint64> ids = idsAsked(request);
            // A friends' share asked by id is an ask of its row, held to
            // the same bound, counted apart from the articles' loads (a
            // share is stored as a share only from the friends' reply).
            if (kind == RequestKind::FriendsShares) {
                for (const qint64 id : ids) {
                    if (!notCounted.contains(id))
                        ++sharesAsked[id];
                }
                continue;
            }
            if (!ids.isEmpty() && std::all_of(ids.cbegin(), ids.cend(), [&](qint64 id) {
                    return notCounted.contains(id);
                }))
                continue;
            ++itemRequests;
            for (const qint64 id : ids) {
                if (!notCounted.contains(id))
                    ++asked[id];
            }
        }
        for (auto it = sharesAsked.cbegin(); it != sharesAsked.cend(); ++it) {
            if (it.value() > 3 * std::max(1, shareLoads)) {
                m_outcome.violations.append(
                    QStringLiteral("step %1: share %2%3 asked %4 times")
                        .arg(index)
                        .arg(ReaderItemId::hex(it.key()))
                        .arg(m_broken.contains(it.key()) ? QStringLiteral(" (broken)") : QString())
                        .arg(it.value()));
                break;
            }
        }
        for (auto it = asked.cbegin(); it != asked.cend(); ++it) {
            if (it.value() > 3) {
                m_outcome.violations.append(
                    QStringLiteral("step %1: item %2%3 asked %4 times")
                        .arg(index)
                        .arg(ReaderItemId::hex(it.key()))
                        .arg(m_broken.contains(it.key()) ? QStringLiteral(" (broken)") : QString())
                        .arg(it.value()));
                break;
            }
        }
        // The batches a pass needs: as many as the twin's pass made, or as
        // its rows fill beside the three small loads a first sync makes (its
        // friends' shares, the newest item listed again by the last listing,
        // the rows the service keeps naming and never serves); two more for
        // each fault, and the requests that grow back after a reply cut
        // short early in its batch. An items request carries the edit token
        // asked for just before it: a token request that failed, or whose
        // reply was cut, has the service refuse that items request, and it
        // counts as a fault on it.
        int tokenFaults = 0;
        for (qsizetype i = 0; i < plan.faults.size(); ++i)
            tokenFaults += plan.struck.at(i) && plan.faults.at(i).on == RequestKind::Token ? 1 : 0;
        if (!plan.disturbed) {
            m_twinPasses.insert(index, itemRequests);
        } else if (index >= 0 && m_twinPasses.contains(index)) {
            const int twin = m_twinPasses.value(index);
            const int batches = std::max(twin, int((asked.size() + 249) / 250) + 3);
            const int allowed = batches
                + 2 * (plan.damagedRows + plan.brokenAsked + plan.itemFaults + tokenFaults)
                + plan.afterCuts;
            if (itemRequests > allowed)
                m_outcome.violations.append(
                    QStringLiteral("step %1: %2 item requests, at most %3 allowed (the twin's %4, "
                                   "%5 rows asked)")
                        .arg(index)
                        .arg(itemRequests)
                        .arg(allowed)
                        .arg(twin)
                        .arg(asked.size()));
        }
        if (plan.maxThreads - m_baseThreads >= 16)
            m_outcome.violations.append(
                QStringLiteral("step %1: %2 threads beside the %3 at the start")
                    .arg(index)
                    .arg(plan.maxThreads - m_baseThreads)
                    .arg(m_baseThreads));
    }

    // --- What a run leaves -------------------------------------------------------------------

    static QString subscriptionRow(const SubscriptionObjectPtr &subscription)
    {
        QStringList cats = subscription->cats();
        cats.sort();
        return subscription->idname() + QLatin1Char('|') + subscription->title() + QLatin1Char('|')
            + cats.join(QLatin1Char(','));
    }

    // The hex ids of the articles stored.
    static QSet<QString> storedItems()
    {
        QSet<QString> ids;
        static const QRegularExpression itemId(QStringLiteral("reader/item/([0-9a-f]{16})$"));
        for (const EGODatabaseRow &row : SQLiteWrapper::sharedManager().executeQuery(
                 QStringLiteral("SELECT postID FROM articles"))) {
            const QRegularExpressionMatch match = itemId.match(row.stringForColumnIndex(0));
            if (match.hasMatch())
                ids.insert(match.captured(1));
        }
        return ids;
    }

    // At the cap: the store's unread count, and how many of the items broken
    // for good it holds unread; below it, -1 and 0. Main thread.
    std::pair<int, int> brokenUnreadAtTheCap()
    {
        if (m_engine->state().numberOfUnread.load() < UnreadBadgeRules::DatabaseThreshold)
            return { -1, 0 };
        int unread = 0;
        for (const qint64 id : std::as_const(m_brokenInEitherRun))
            unread += count(QStringLiteral("SELECT count(1) FROM articles WHERE postID = ? AND "
                                           "unread = 1"),
                            { postID(id) });
        return { LocalUnreadQueries::getUnreadCountFromDB(), unread };
    }

    // After a refresh: without the flags a refresh may leave unread, and
    // without what the next load of the recommendations settles.
    Snapshot snapshotWithoutFlags()
    {
        Snapshot tables = snapshot({ QStringLiteral("favored"), QStringLiteral("shared"),
                                     QStringLiteral("like"), QStringLiteral("fresh") },
                                   IdRows::RecommendationsAsLoaded);
        tables.remove(QStringLiteral("main.tagIDs"));
        tables.remove(QStringLiteral("memdb.recommarticles"));
        tables.remove(QStringLiteral("memdb.unreadIDs"));
        return tables;
    }

    // Whether an id row waiting as a recommendation counts as loaded.
    enum class IdRows { AsStored, RecommendationsAsLoaded };

    Snapshot snapshot(const QStringList &leftOut = {}, IdRows idRows = IdRows::AsStored)
    {
        Snapshot tables = withoutStamps(normalisedStore(m_service->port(), leftOut));
        QStringList &ids = tables[QStringLiteral("main.articleIDs")];
        if (idRows == IdRows::RecommendationsAsLoaded) {
            for (QString &row : ids) {
                if (row.endsWith(QLatin1String("|3")))
                    row.replace(row.size() - 1, 1, QLatin1Char('1'));
            }
            ids.sort();
        }
        // Id rows whose items were loaded and then dropped with their feed.
        QSet<QString> storedIds;
        static const QRegularExpression itemId(QStringLiteral("reader/item/([0-9a-f]{16})"));
        for (const QString &row : tables.value(QStringLiteral("main.articles"))) {
            const QRegularExpressionMatch match = itemId.match(row);
            if (match.hasMatch())
                storedIds.insert(match.captured(1));
        }
        ids.removeIf([&](const QString &row) {
            return row.endsWith(QLatin1String("|1"))
                && !storedIds.contains(
                    row.section(QLatin1Char('|'), 1, 1).remove(QLatin1Char('\'')));
        });
        // The writes still waiting, by kind, item and state, with their
        // tries.
        QStringList queued;
        for (const OfflineWriteQueue::Entry &entry : OfflineWriteQueue::pending()) {
            if (entry.retry >= OfflineWriteQueue::MaxReplays)
                continue;
            const QString url = OfflineWriteQueue::decode(entry.url).value_or(QString());
            const QString body = OfflineWriteQueue::decode(entry.body).value_or(QString());
            const OfflineWriteQueue::WriteKey key = OfflineWriteQueue::writeKey(url, body);
            queued.append(QStringLiteral("waiting: %1 %2 %3=%4, tries %5")
                              .arg(QUrl(url).path(), key.itemID, key.flag)
                              .arg(key.value)
                              .arg(entry.retry));
        }
        queued.sort();
        tables.insert(QueueTable, queued);
        tables.insert(QStringLiteral("window: title count"),
                      { m_shell.shownCounts.isEmpty()
                            ? QStringLiteral("none")
                            : QString::number(m_shell.shownCounts.last()) });
        const auto sorted = [](QStringList rows) {
            rows.sort();
            return rows;
        };
        QStringList subscriptions;
        for (const SubscriptionObjectPtr &subscription : m_engine->state().allSubscriptions())
            subscriptions.append(subscriptionRow(subscription));
        tables.insert(QStringLiteral("engine: subscriptions"), sorted(subscriptions));
        QStringList kept;
        for (const SubscriptionObjectPtr &subscription :
             SubscriptionParser().parseXML(m_archive->loadReply(SubscriptionListApply::ArchiveKey)))
            kept.append(subscriptionRow(subscription));
        tables.insert(QStringLiteral("engine: subscriptions kept"), sorted(kept));
        tables.insert(QStringLiteral("engine: labels"), sorted(m_engine->state().allLabels()));
        tables.insert(QStringLiteral("engine: tags"), sorted(m_engine->state().allTags().values()));

        QStringList rows;
        QStringList badges;
        QSet<QString> seen;
        std::function<void(const SidebarNodePtr &, const QString &)> walk
            = [&](const SidebarNodePtr &node, const QString &path) {
                  const QString here = path + QLatin1Char('>') + node->nodeKey();
                  // An empty section keeps the type it took with its first row
                  // (see AllowedDifferences).
                  const bool emptySection = path.isEmpty()
                      && node->nodeType() == SidebarNode::SectionWithChildren
                      && node->children().isEmpty();
                  rows.append(here + QLatin1Char('|') + node->caption() + QLatin1Char('|')
                              + QString::number(emptySection ? qint32(SidebarNode::Section)
                                                             : node->nodeType()));
                  if (seen.contains(node->nodeKey()))
                      return;
                  seen.insert(node->nodeKey());
                  if (node->hasBadge())
                      badges.append(node->nodeKey() + QLatin1Char('=')
                                    + QString::number(node->badgeValue()));
                  for (const SidebarNodePtr &child : node->children())
                      walk(child, here);
              };
        for (const SidebarNodePtr &root : m_sidebar->roots())
            walk(root, QString());
        tables.insert(QStringLiteral("sidebar: rows"), sorted(rows));
        tables.insert(QStringLiteral("sidebar: badges"), sorted(badges));

        QStringList service;
        m_service->withState([&](ReaderServiceState &state) {
            const ReaderAccount &account = *state.account;
            for (const SampleItem &item : account.items()) {
                QStringList streams = item.streams.keys();
                streams.removeIf([](const QString &key) {
                    return key == QLatin1String("state/com.google/fresh")
                        || key == QLatin1String("state/com.google/kept-unread");
                });
                streams.sort();
                service.append(ReaderItemId::hex(item.id) + QLatin1Char('|')
                               + streams.join(QLatin1Char(',')));
            }
            // A feed's folders as a set: the service appends a label as its
            // edit comes in, and two renames the window sends side by side
            // (of folders sharing the feed) come in either order.
            for (const SampleFeed &feed : account.feeds()) {
                QStringList folders = feed.folders;
                folders.sort();
                service.append(feed.streamId + QLatin1Char('|') + QString::number(feed.subscribed)
                               + QLatin1Char('|') + folders.join(QLatin1Char(',')));
            }
        });
        tables.insert(QStringLiteral("service"), sorted(service));
        return tables;
    }

    // After a start: the rows under FEEDS, FOLDERS and TAGS and under each
    // folder, in the order the window shows them.
    Snapshot orderedRows()
    {
        QStringList rows;
        std::function<void(const SidebarNodePtr &, const QString &, int)> walk
            = [&](const SidebarNodePtr &node, const QString &path, int depth) {
                  const QString here = path + QLatin1Char('>') + node->caption();
                  rows.append(here);
                  if (depth < 2) {
                      for (const SidebarNodePtr &child : node->children())
                          walk(child, here, depth + 1);
                  }
              };
        for (const SidebarNodePtr &root : m_sidebar->roots())
            walk(root, QString(), 0);
        Snapshot tables;
        tables.insert(QStringLiteral("sidebar: rows in order"), rows);
        return tables;
    }

    // --- Seeds ----------------------------------------------------------------------------------

    // The differences and broken bounds of a script's disturbed run against
    // its twin.
    QStringList check(const Script &script, FaultTally *tally = nullptr)
    {
        const RunOutcome twin = run(script, false);
        const RunOutcome disturbed = run(script, true);
        if (tally)
            tally->add(disturbed.tally);
        QStringList found = disturbed.violations;
        for (const QString &violation : twin.violations)
            found.append(QStringLiteral("in the twin: ") + violation);
        static const char *const when[]
            = { "after the last refresh", "after the last full cycle", "after a start" };
        for (qsizetype i = 0; i < twin.ends.size() && i < disturbed.ends.size(); ++i) {
            Snapshot expected = without(twin.ends.at(i), disturbed.broken);
            if (i < twin.brokenUnreadAtTheCap.size())
                expected = withoutBrokenInTheStoreCount(expected, twin.brokenUnreadAtTheCap.at(i));
            Snapshot actual = without(disturbed.ends.at(i), disturbed.broken);
            const QSet<QString> servedBare = twin.servedBare | disturbed.servedBare;
            expected = withNoShareAlike(expected, servedBare);
            actual = withNoShareAlike(actual, servedBare);
            expected = withoutIdRowsDone(expected, disturbed.outside);
            actual = withoutIdRowsDone(actual, disturbed.outside);
            expected = withoutUnsubscribedRows(expected, disturbed.feedsGone);
            actual = withoutUnsubscribedRows(actual, disturbed.feedsGone);
            if (script.wide) {
                expected = withoutDatesOf(expected, disturbed.windowItems);
                actual = withoutDatesOf(actual, disturbed.windowItems);
                expected = withWindowFeedsAlike(expected);
                actual = withWindowFeedsAlike(actual);
            }
            // Where the first sync's page of the reading list ends depends
            // on what reached the service before it (see AllowedDifferences):
            // only an item that one run's page named and the other's left
            // out, and that one run stores and the other does not, is let
            // go; a loss of an item inside both runs' pages, or outside
            // both, still shows.
            // Likewise an item of a feed that one run found added and listed
            // from its newest 100, past them, and that the other run kept
            // (it never saw the feed leave) or listed whole.
            {
                const QSet<QString> twinPastAdded
                    = twin.addedOut - twin.addedIn - twin.pagedAfterAdded;
                const QSet<QString> pastAdded
                    = disturbed.addedOut - disturbed.addedIn - disturbed.pagedAfterAdded;
                QStringList pagedOut = storedByOneOnly(
                    expected, actual,
                    (twin.pagedIn & disturbed.pagedOut) | (disturbed.pagedIn & twin.pagedOut)
                        | (twinPastAdded - pastAdded) | (pastAdded - twinPastAdded));
                // And an item that both runs' first syncs left out while its
                // feed was unsubscribed from, that one run's listing of the
                // feed found added named, stored by that run alone, when the
                // other never saw the feed leave (no subscription list of its
                // left it out): a run that saw it leave and never listed it
                // again still shows.
                pagedOut += storedOnlyBy(expected, actual, foundAddedAlone(twin, disturbed));
                pagedOut += storedOnlyBy(actual, expected, foundAddedAlone(disturbed, twin));
                const auto atTheCap = [i](const RunOutcome &run) {
                    return run.brokenUnreadAtTheCap.value(i, { -1, 0 }).first >= 0;
                };
                expected = without(withoutUnreadInTheStoreCount(expected, pagedOut, atTheCap(twin)),
                                   pagedOut);
                actual = without(
                    withoutUnreadInTheStoreCount(actual, pagedOut, atTheCap(disturbed)), pagedOut);
            }
            if (i == 0) {
                // Kept items that no run's page of the reading list named
                // come by the full cycle's listing of the user's own streams
                // (see AllowedDifferences).
                QSet<QString> unpaged;
                for (const QString &id : disturbed.kept) {
                    if (!twin.pagedIn.contains(id) && !disturbed.pagedIn.contains(id))
                        unpaged.insert(id);
                }
                const QStringList ownStreams = storedByOneOnly(expected, actual, unpaged);
                expected = without(expected, ownStreams);
                actual = without(actual, ownStreams);
            }
            if (i == 0) {
                const QStringList outsideFlags = disturbed.sharedOutside + disturbed.keptOutside;
                expected = withoutUnreadFlags(without(expected, disturbed.created), outsideFlags);
                actual = withoutUnreadFlags(without(actual, disturbed.created), outsideFlags);
                const QStringList keptUnlisted = twin.keptUnlisted + disturbed.keptUnlisted;
                expected = withoutStoreRowsOf(expected, keptUnlisted);
                actual = withoutStoreRowsOf(actual, keptUnlisted);
            }
            if (i == 0 && !disturbed.listingStamped) {
                const auto storeOnly = [](Snapshot &tables) {
                    tables.removeIf([](const auto &table) {
                        return table.key().startsWith(QLatin1String("main."))
                            || table.key().startsWith(QLatin1String("memdb."));
                    });
                };
                storeOnly(expected);
                storeOnly(actual);
                if (disturbed.brokenUnreadAtTheCap.value(0, { -1, 0 }).first >= 0) {
                    expected = withoutTheReadingListCount(expected);
                    actual = withoutTheReadingListCount(actual);
                }
            }
            for (const QString &difference : differences(expected, actual))
                found.append(QLatin1String(when[i]) + QStringLiteral(": ") + difference);
        }
        const qsizetype ends = script.wide ? 3 : 2;
        if (twin.ends.size() != ends || disturbed.ends.size() != ends)
            found.append(QStringLiteral("a run did not reach its end"));
        return found;
    }

    // The script with the fewest steps and faults that still fails, within
    // 40 reruns and 45 s (so that a failing seed reports before the
    // per-test time limit, also in the sanitized build).
    Script shrink(Script script, QStringList *found)
    {
        int budget = 40;
        QElapsedTimer spent;
        spent.start();
        bool smaller = true;
        while (smaller && budget > 0) {
            smaller = false;
            for (const Script &candidate : smallerScripts(script)) {
                if (--budget < 0 || spent.elapsed() > 45'000)
                    break;
                const QStringList candidateFound = check(candidate);
                if (!candidateFound.isEmpty()) {
                    script = candidate;
                    *found = candidateFound;
                    smaller = true;
                    break;
                }
            }
        }
        return script;
    }

    // The twin's item requests by step, for the bounds of the disturbed
    // run's.
    QHash<int, int> m_twinPasses;
    void runSeeds(const QList<quint64> &seeds, bool wide);

    std::unique_ptr<ArticleStateActions> m_actions;
    QMutex m_planMutex;
    PassPlan m_plan;
    RunOutcome m_outcome;
    QList<qint64> m_broken;
    // The same items, chosen in the twin too (where nothing breaks them).
    QList<qint64> m_brokenInEitherRun;
    qint64 m_nextItem = FirstNewItem;
    int m_nextServiceName = 0;
    int m_nextWindowName = 0;
    QStringList m_labelNames;
    // What the account held at the start (the widened scripts pick from it).
    QStringList m_baseLabels;
    QStringList m_baseTags;
    QSet<QString> m_baseFeeds;
    QSet<qint64> m_baseItems;
    // The feeds a step of the script unsubscribes from, and the labels
    // that file one of them as a folder.
    QSet<QString> m_feedsLeft;
    QSet<QString> m_labelsLeft;
    // The labels the items of a feed the script subscribes to carry (see
    // run).
    QSet<QString> m_labelsOfItemsMade;
    // The labels a step renames, empties, removes or marks read (see run).
    QSet<QString> m_labelsNotToTag;
    // The labels a step renames, empties or removes as a folder (see run).
    QSet<QString> m_foldersChanged;
    // Of those, the ones the service's own steps change.
    QSet<QString> m_foldersChangedAtService;
    // The labels a step files a feed out of or into (see run).
    QSet<QString> m_foldersRefiled;
    // The labels the user chose to rename in the window (see applyChange).
    QSet<QString> m_renamedInTheWindow;
    // The folders a widened step renames in the window, under their names
    // before and after, whenever it comes (see applyChange).
    QSet<QString> m_foldersRenamedInTheWindow;
    // The widened renames in the window that find their folder picked by
    // an earlier rename of the script, by tag (see run).
    QSet<int> m_renamesOfAFolderRenamedBefore;
    // The streams of the folders the window renamed, to their new ones
    // (under m_threadsMutex).
    QHash<QString, QString> m_renamedInTheWindowTo;
    int m_baseThreads = 0;
    struct ActionThread
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    QMutex m_threadsMutex;
    std::vector<ActionThread> m_actionThreads;
    std::atomic<int> m_actionsPosted { 0 };
    QList<Target> m_retries;
    int m_itemsPerFeed = ItemsPerFeed;
    int m_spanDays = 32;
    bool m_wide = false;
    bool m_disturbed = false;
    // The network of the disturbed run (read and set under m_planMutex on
    // the server's thread).
    Network m_network = Network::Online;
    QString m_lastUnsubscribed;
    QString m_lastFolderMade;
    // Replies held until the next request of their kind, by kind.
    QHash<int, QList<std::shared_ptr<std::atomic<bool>>>> m_heldGates;
    std::atomic<int> m_sampledThreads { 0 };
    // Quitting began at a request of this pass.
    std::atomic<bool> m_quitStruck { false };
    // A wait of this run timed out.
    bool m_hung = false;
};

namespace {

// TAVIK_SIM_SEEDS=FIRST-LAST, or nothing.
QList<quint64> chosenSeeds()
{
    const QByteArray chosen = qgetenv("TAVIK_SIM_SEEDS");
    QList<quint64> seeds;
    if (chosen.isEmpty())
        return seeds;
    const QList<QByteArray> bounds = chosen.split('-');
    const quint64 first = bounds.value(0).toULongLong();
    const quint64 last = bounds.size() > 1 ? bounds.value(1).toULongLong() : first;
    for (quint64 seed = first; seed <= last; ++seed)
        seeds.append(seed);
    return seeds;
}

// CI's fixed set, one ctest entry each, so that no entry comes near the
// per-test time limit when two suites share two cores: every kept seed
// alone, the generated seeds in groups.
QList<SeedGroup> fixedGroups()
{
    QList<SeedGroup> groups;
    std::size_t taken = 0;
    for (const KeptSeed &kept : KeptSeeds) {
        if (Sanitized && (kept.larger || taken++ % 2 != 0))
            continue;
        groups.append({ kept.seed, kept.seed, kept.caught, kept.wide });
    }
    for (quint64 first = CiFirstSeed; first <= CiLastSeed; first += CiGroupSize)
        groups.append({ first, std::min(first + CiGroupSize - 1, CiLastSeed), nullptr });
    for (quint64 first = CiWideFirstSeed; first <= CiWideLastSeed; first += CiGroupSize)
        groups.append({ first, std::min(first + CiGroupSize - 1, CiWideLastSeed), nullptr, true });
    return groups;
}

std::string groupName(const testing::TestParamInfo<SeedGroup> &info)
{
    const SeedGroup &group = info.param;
    if (group.caught)
        return (group.wide ? "keptWide" : "kept") + std::to_string(group.first);
    return (group.wide ? "wide" : "seeds") + std::to_string(group.first) + "to"
        + std::to_string(group.last);
}

} // namespace

void TwinSimulation::runSeeds(const QList<quint64> &seeds, bool wide)
{
    FaultTally tally;
    int failed = 0;
    QElapsedTimer timer;
    timer.start();
    for (const quint64 seed : seeds) {
        const Script script = generateFor(seed, wide);
        if (qEnvironmentVariableIsSet("TAVIK_SIM_TRACE"))
            std::cout << describe(script).join(QLatin1Char('\n')).toStdString() << std::endl;
        QStringList found = check(script, &tally);
        if (found.isEmpty())
            continue;
        ++failed;
        const Script shrunk = qEnvironmentVariable("TAVIK_SIM_SHRINK") == QLatin1String("0")
            ? script
            : shrink(script, &found);
        ADD_FAILURE() << "seed " << seed << " (run it alone: TAVIK_SIM_SEEDS=" << seed << ")\n"
                      << describe(shrunk).join(QLatin1Char('\n')).toStdString() << "\n  "
                      << found.join(QStringLiteral("\n  ")).toStdString();
    }
    std::cout << "faults struck, by request and by pass:\n"
              << tally.table(wide).join(QLatin1Char('\n')).toStdString() << "\n";
    const QStringList unstruck = tally.unstruck(wide);
    if (!unstruck.isEmpty())
        std::cout << "never struck: " << unstruck.join(QStringLiteral("; ")).toStdString() << "\n";
    std::cout << "allowed differences:\n";
    for (const AllowedDifference &allowed : AllowedDifferences)
        std::cout << "  " << allowed.what << ": " << allowed.reason << "\n";
    std::cout << "time: " << timer.elapsed() << " ms\n";
    std::cout << "twin simulation: seeds " << seeds.size() << ", failed " << failed << std::endl;
}

// A kept script (it once found a fault) or a group of generated ones.
TEST_P(TwinSimulation, scriptsEndAsTheirTwins)
{
    const SeedGroup &group = GetParam();
    if (group.caught)
        std::cout << "seed " << group.first << " once caught: " << group.caught << "\n";
    QList<quint64> seeds;
    for (quint64 seed = group.first; seed <= group.last; ++seed)
        seeds.append(seed);
    runSeeds(seeds, group.wide);
}

INSTANTIATE_TEST_SUITE_P(Fixed, TwinSimulation, testing::ValuesIn(fixedGroups()), groupName);

// The seeds TAVIK_SIM_SEEDS names; without it there is nothing to run.
TEST_F(TwinSimulation, aDisturbedRunEndsAsItsTwinOnceTheFaultsEnd)
{
    const QList<quint64> seeds = chosenSeeds();
    if (seeds.isEmpty())
        GTEST_SKIP()
            << "CI's seeds run as Fixed/TwinSimulation; TAVIK_SIM_SEEDS=FIRST-LAST picks others";
    runSeeds(seeds, qEnvironmentVariable("TAVIK_SIM_WIDE") == QLatin1String("1"));
}

} // namespace tavik::test::twin
