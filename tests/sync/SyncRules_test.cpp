/*
 * Checks the sync layer's pure rule helpers one table at a time: ID conversions, pass codes, reply
 * length checks, the follow-up chosen after an items reply, stream ID escaping, feed batching, the
 * status line, new-article notices, unread badges, state-change statements and sign-in decisions.
 * Each test builds rows of inputs and expected results and runs them in a loop, with SCOPED_TRACE
 * naming the row that failed. The tests share no state; the helpers subscriptions and article only
 * build inputs.
 */
#include "data/reader/ReaderConstants.h"
#include "sync/FullCacheCycle.h"
#include "sync/ItemIdPipeline.h"
#include "sync/ItemIds.h"
#include "sync/ItemReplyFollowUp.h"
#include "sync/NewArticleRules.h"
#include "sync/SignInProbe.h"
#include "sync/StateChangeStatements.h"
#include "sync/StatusLine.h"
#include "sync/StreamEscaping.h"
#include "sync/SyncContext.h"
#include "sync/UnreadBadgeRules.h"

#include <gtest/gtest.h>

namespace tavik::test {
namespace {

// Each row is checked three ways: generic to atomic, atomic back to generic, and the post ID,
// which must be kItemIdPrefix followed by the same atomic form. The rows pin the parsing: a
// negative number gives its 64-bit two's complement ("-1" becomes sixteen f's), "0x" reads as hex
// and a leading 0 as octal ("010" is 8), surrounding spaces are allowed, "7x" keeps its leading 7,
// the empty string gives zero, and a value past 64 bits gives all f's, which reads back as -1.
TEST(ItemIds, convertBetweenDecimalHexAndFullForms)
{
    // generic is the input, atomic the expected 16-digit hex form, and back the decimal that the
    // atomic form converts back to.
    struct Row
    {
        const char *generic;
        const char *atomic;
        const char *back;
    };
    const Row rows[] = {
        { "-1", "ffffffffffffffff", "-1" },
        { "255", "00000000000000ff", "255" },
        { "0x10", "0000000000000010", "16" },
        { "010", "0000000000000008", "8" },
        { "-6582314578023911473", "a4a6ebc411026fcf", "-6582314578023911473" },
        { " 42 ", "000000000000002a", "42" },
        { "7x", "0000000000000007", "7" },
        { "", "0000000000000000", "0" },
        { "99999999999999999999", "ffffffffffffffff", "-1" }, // past 64 bits: the largest
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.generic);
        const QString atomic = ItemIds::atomicIDFromGenericID(QString::fromLatin1(row.generic));
        EXPECT_EQ(atomic, QString::fromLatin1(row.atomic));
        EXPECT_EQ(ItemIds::genericIDFromAtomicID(atomic), QString::fromLatin1(row.back));
        EXPECT_EQ(ItemIds::postIDFromGenericID(QString::fromLatin1(row.generic)),
                  kItemIdPrefix + atomic);
    }
    // Shorter strings are padded on the left with zeros to 16 characters, while a longer one, as
    // the 17 digits below, comes back unchanged.
    EXPECT_EQ(ItemIds::stringWithFixedLength16(QStringLiteral("abc")),
              QStringLiteral("0000000000000abc"));
    EXPECT_EQ(ItemIds::stringWithFixedLength16(QStringLiteral("12345678901234567")),
              QStringLiteral("12345678901234567"));
    // A null input gives an empty string that is itself not null, as the next check also requires.
    EXPECT_EQ(ItemIds::stringWithFixedLength16(QString()), QStringLiteral(""));
    EXPECT_FALSE(ItemIds::stringWithFixedLength16(QString()).isNull());
    // The last 16 hex digits of a full post ID come back as its atomic form.
    EXPECT_EQ(ItemIds::atomicIDFromPostID(
                  QStringLiteral("TAG:google.com,2005:reader/item/00000000000000ff")),
              QStringLiteral("00000000000000ff"));
}

// Each pass code fixes three things: the fetched state, whether the IDs already known survive the
// pass, and the load state. Only codes 4 to 7 keep known IDs; code 1 gives 0 for both states,
// codes 5 and 7 fetch 0 yet load 2, and code 9 gives the same results as codes 0 and 2.
TEST(ItemIds, passCodesDecideStateAndWhetherKnownIdsAreKept)
{
    struct Row
    {
        int code;
        int fetched;
        bool keepsKnown;
        int loads;
    };
    const Row rows[] = {
        { 0, 2, false, 2 }, { 1, 0, false, 0 }, { 2, 2, false, 2 },
        { 3, 3, false, 3 }, { 4, 4, true, 4 },  { 5, 0, true, 2 },
        { 6, 2, true, 2 },  { 7, 0, true, 2 },  { 9, 2, false, 2 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(ItemIds::fetchedStateForPassCode(row.code), row.fetched);
        EXPECT_EQ(ItemIds::passCodeKeepsKnownIds(row.code), row.keepsKnown);
        EXPECT_EQ(ItemIds::loadStateForPassCode(row.code), row.loads);
    }
}

// The items reply stays UTF-8, but its length rules count text: a short
// reply of non-ASCII text has more bytes than characters, and counting bytes
// would give up waiting ids for a reply that is no item list at all.
TEST(ItemIdPipeline, replyLengthsCountUtf16UnitsNotBytes)
{
    // units is the length in UTF-16 code units the reply must reach, and reached the expected
    // answer. Three three-byte characters are nine bytes but only three units, so they fall short
    // of four; one four-byte character decodes to a surrogate pair of two units, so it reaches 2
    // but not 4.
    const struct
    {
        QByteArray reply;
        int units;
        bool reached;
    } cases[] = {
        { QByteArray(), 2, false },
        { "a", 2, false },
        { "ab", 2, true },
        { "abc", 4, false },
        { "\xc3\xa9\xc3\xa9", 4, false }, // two characters in four bytes
        { "\xc3\xa9\xc3\xa9", 2, true },
        { "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac", 4, false },
        { "\xf0\x9f\x98\x80", 2, true }, // a surrogate pair
        { "\xf0\x9f\x98\x80", 4, false },
        { "\xf0\x9f\x98\x80\xf0\x9f\x98\x80", 4, true },
        { "<feed/>", 4, true },
    };
    for (const auto &row : cases) {
        EXPECT_EQ(ItemIdPipeline::replyReachesLength(row.reply, row.units), row.reached)
            << row.reply.toHex().toStdString() << " " << row.units;
        // The same expectation is checked against QString::fromUtf8(...).size(), so every row is
        // also proven to count UTF-16 units of the decoded text.
        EXPECT_EQ(QString::fromUtf8(row.reply).size() >= row.units, row.reached);
    }
}

// decide takes how a reply ended, how many rows were asked and how many it left unanswered,
// whether those rows were left out before, the atBreak flag and the current way of asking, and
// returns what to record and how to ask next. Worked rows: a cut after 1 of 250 rows asks next
// with limit 2 and fit 1; a whole reply at a limit of 50 doubles it to 100, while 20 rows under
// that limit leave it at 50; two rows left out a second time are passed over and given up as old.
TEST(ItemReplyFollowUp, aReplyThatAnswersNoRowIsAFailureAndPassesOneRowOverAtLeast)
{
    using Reply = ItemReplyFollowUp::Reply;
    using Asking = ItemReplyFollowUp::Asking;
    using enum ItemReplyFollowUp::Reply;
    // A default Asking puts every waiting row in one request; oneAtATime asks for each row alone;
    // firstAlone follows a reply that broke after some entries, putting the row at the break in a
    // request of its own.
    const Asking inOne;
    const Asking oneAtATime { .oneAtATime = true };
    const Asking firstAlone { .firstAlone = true };
    // asked counts the rows in the request and unanswered those it gave no answer for, so asked
    // minus unanswered rows came back; expected names only the fields decide should set, with the
    // rest at their defaults.
    const struct
    {
        const char *name;
        Reply reply;
        qsizetype asked;
        qsizetype unanswered;
        bool leftOutBefore;
        bool atBreak;
        Asking asking;
        ItemReplyFollowUp expected;
    } cases[] = {
        { "failed", Failed, 250, 250, false, false, inOne, { .failure = true, .passedOver = 250 } },
        { "failed, some stored since",
          Failed,
          250,
          3,
          true,
          false,
          inOne,
          { .failure = true, .passedOver = 3 } },
        { "failed, one at a time",
          Failed,
          1,
          1,
          false,
          false,
          oneAtATime,
          { .failure = true, .passedOver = 1, .next = oneAtATime } },
        { "broke, no entry",
          BrokeOff,
          250,
          250,
          false,
          false,
          inOne,
          { .failure = true,
            .brokeAtFirst = true,
            .passedOver = 1,
            .setAside = true,
            .next = oneAtATime } },
        { "broke, no entry, left out",
          BrokeOff,
          3,
          3,
          true,
          false,
          inOne,
          { .failure = true,
            .brokeAtFirst = true,
            .passedOver = 1,
            .setAside = true,
            .leftOut = true,
            .next = oneAtATime } },
        { "broke at the one row",
          BrokeOff,
          1,
          1,
          false,
          false,
          inOne,
          { .failure = true, .brokeAtFirst = true, .passedOver = 1, .setAside = true } },
        { "broke at the row asked alone: the rest in one",
          BrokeOff,
          1,
          1,
          false,
          true,
          firstAlone,
          { .failure = true, .brokeAtFirst = true, .passedOver = 1, .setAside = true } },
        { "broke at the next row asked alone",
          Cut,
          1,
          1,
          false,
          false,
          oneAtATime,
          { .failure = true,
            .brokeAtFirst = true,
            .passedOver = 1,
            .setAside = true,
            .next = oneAtATime } },
        { "the next row asked alone came", Whole, 1, 0, false, false, oneAtATime, {} },
        { "broke after entries: the row at the break alone",
          BrokeOff,
          250,
          249,
          false,
          false,
          inOne,
          { .next = firstAlone } },
        { "broke after entries, left out",
          BrokeOff,
          5,
          2,
          true,
          false,
          inOne,
          { .leftOut = true, .next = firstAlone } },
        { "broke after the last entry", BrokeOff, 250, 0, false, false, inOne, {} },
        { "cut after an entry: twice what came",
          Cut,
          250,
          249,
          false,
          false,
          inOne,
          { .next = { .limit = 2, .fit = 1, .lastCut = 1 } } },
        { "cut after entries again: the fit the fewer of the last two",
          Cut,
          50,
          26,
          false,
          true,
          { .limit = 50, .fit = 30, .lastCut = 33 },
          { .next = { .limit = 36, .fit = 24, .lastCut = 24 } } },
        { "cut at the row the last reply was cut at: the rest as before it",
          Cut,
          92,
          92,
          false,
          true,
          { .limit = 92, .fit = 61, .lastCut = 61 },
          { .failure = true, .brokeAtFirst = true, .passedOver = 1, .setAside = true } },
        { "cut before the first entry elsewhere",
          Cut,
          92,
          92,
          false,
          false,
          { .limit = 92, .fit = 61, .lastCut = 61 },
          { .failure = true,
            .brokeAtFirst = true,
            .passedOver = 1,
            .setAside = true,
            .next = { .limit = 92, .fit = 61, .lastCut = 61, .oneAtATime = true } } },
        { "whole at the limit: twice as many",
          Whole,
          50,
          0,
          false,
          false,
          { .limit = 50, .fit = 30, .lastCut = 30 },
          { .next = { .limit = 100, .fit = 30, .lastCut = 30 } } },
        { "whole below the limit",
          Whole,
          20,
          0,
          false,
          false,
          { .limit = 50, .fit = 30, .lastCut = 30 },
          { .next = { .limit = 50, .fit = 30, .lastCut = 30 } } },
        { "whole", Whole, 250, 0, false, false, inOne, {} },
        { "whole, rows left out", Whole, 250, 2, false, false, inOne, { .leftOut = true } },
        { "whole, every row left out", Whole, 250, 250, false, false, inOne, { .leftOut = true } },
        { "whole, some left out again", Whole, 5, 2, true, false, inOne, { .leftOut = true } },
        { "whole, all left out again",
          Whole,
          2,
          2,
          true,
          false,
          inOne,
          { .passedOver = 2, .giveUpOld = true } },
    };
    // In the second cut row, 24 of 50 rows came and the last cut was at 33, so fit becomes 24, the
    // fewer of the two, and lastCut records 24. A cut at the very row the last reply was cut at,
    // 92 asked with none answered and atBreak set, sets that row aside and asks the rest in one
    // request. Each field is compared on its own, so a failing row names the field that differs.
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const ItemReplyFollowUp next = ItemReplyFollowUp::decide(
            row.reply, row.asked, row.unanswered, row.leftOutBefore, row.atBreak, row.asking);
        EXPECT_EQ(next.failure, row.expected.failure);
        EXPECT_EQ(next.brokeAtFirst, row.expected.brokeAtFirst);
        EXPECT_EQ(next.passedOver, row.expected.passedOver);
        EXPECT_EQ(next.setAside, row.expected.setAside);
        EXPECT_EQ(next.giveUpOld, row.expected.giveUpOld);
        EXPECT_EQ(next.leftOut, row.expected.leftOut);
        EXPECT_EQ(next.next.limit, row.expected.next.limit);
        EXPECT_EQ(next.next.fit, row.expected.next.fit);
        EXPECT_EQ(next.next.lastCut, row.expected.next.lastCut);
        EXPECT_EQ(next.next.oneAtATime, row.expected.next.oneAtATime);
        EXPECT_EQ(next.next.firstAlone, row.expected.next.firstAlone);
    }
    // Two failures in a row end the load; an answer between them does not.
    const ItemReplyFollowUp failed { .failure = true };
    // endsLoad updates both counters through its reference arguments, so each call here sees what
    // the calls before it left; the checks below depend on that order.
    int failedInARow = 0;
    int brokenInARow = 0;
    EXPECT_FALSE(failed.endsLoad(failedInARow, brokenInARow));
    EXPECT_FALSE(ItemReplyFollowUp {}.endsLoad(failedInARow, brokenInARow));
    EXPECT_FALSE(failed.endsLoad(failedInARow, brokenInARow));
    EXPECT_TRUE(failed.endsLoad(failedInARow, brokenInARow));
    // Replies that break at their first entry go on while they may each be
    // a damaged row's: five in a row in the pass, whatever its loads.
    const ItemReplyFollowUp broken { .failure = true, .brokeAtFirst = true };
    failedInARow = 0;
    // The count covers the pass, not a single load: after DamagedInARow such replies the next one
    // ends it.
    for (int reply = 1; reply <= ItemReplyFollowUp::DamagedInARow; ++reply)
        EXPECT_FALSE(broken.endsLoad(failedInARow, brokenInARow)) << reply;
    EXPECT_TRUE(broken.endsLoad(failedInARow, brokenInARow));
    // The pass's next load: one failure may still be its request's own.
    failedInARow = 0;
    EXPECT_FALSE(broken.endsLoad(failedInARow, brokenInARow));
    EXPECT_TRUE(broken.endsLoad(failedInARow, brokenInARow));
    // A failed request is no damaged row's; an answer starts the count anew.
    failedInARow = brokenInARow = 0;
    // A broken reply then a plain failure make two failures in a row, but the plain failure leaves
    // brokenInARow at 1 until the whole answer on the last check clears it.
    EXPECT_FALSE(broken.endsLoad(failedInARow, brokenInARow));
    EXPECT_TRUE(failed.endsLoad(failedInARow, brokenInARow));
    EXPECT_EQ(brokenInARow, 1);
    EXPECT_FALSE(ItemReplyFollowUp {}.endsLoad(failedInARow, brokenInARow));
    EXPECT_EQ(brokenInARow, 0);
    // Whatever the replies, a load comes to an end: each follow-up asks for
    // fewer rows than the request before, or for the same rows once more as
    // rows left out, which a reply read whole then answers or gives up; and
    // the next request asks for one row at least.
    for (const Reply reply : { Failed, Cut, BrokeOff, Whole }) {
        for (qsizetype asked = 1; asked <= 4; ++asked) {
            for (qsizetype unanswered = 0; unanswered <= asked; ++unanswered) {
                for (const bool leftOutBefore : { false, true }) {
                    for (const Asking &asking :
                         { inOne, oneAtATime, firstAlone, Asking { .limit = 2 } }) {
                        const ItemReplyFollowUp next = ItemReplyFollowUp::decide(
                            reply, asked, unanswered, leftOutBefore, false, asking);
                        // again is how many of the unanswered rows will be asked once more; it
                        // must not be negative and must be below asked unless the rows are being
                        // left out for the first time.
                        const qsizetype again = unanswered - next.passedOver;
                        EXPECT_TRUE(again < asked || (next.leftOut && !leftOutBefore))
                            << int(reply) << " " << asked << " " << unanswered << " "
                            << leftOutBefore;
                        EXPECT_GE(again, 0);
                        // rows(BatchSize) is the size of the next request, which must hold at
                        // least one row.
                        EXPECT_GE(next.next.rows(ItemIdPipeline::BatchSize), 1);
                        // A reply that answered none of its rows counts as a failure unless it was
                        // read whole, where its rows are only left out.
                        if (unanswered == asked && reply != Whole) {
                            EXPECT_TRUE(next.failure);
                        }
                    }
                }
            }
        }
    }
}

// rowsOf counts how many waiting rows the next request takes, given how often each has been asked.
// The rows show the rule: the first row always goes; after it, rows asked twice or more are taken
// only while their number stays within fit, the request stops at the first that would pass it, and
// rows asked fewer times fill up to limit. With limit 3 and fit 1, counts {2, 2, 1} give 1; with
// limit 48 and fit 30, thirty rows asked twice and eighteen asked once give all 48.
TEST(ItemReplyFollowUp, aRowAskedTwiceIsAskedAgainOnlyWhereTheFitAnswersIt)
{
    using Asking = ItemReplyFollowUp::Asking;
    const struct
    {
        Asking asking;
        QList<int> timesAsked;
        qsizetype rows;
    } cases[] = {
        // No cap seen: the rest of a damaged batch goes in one.
        { {}, { 2, 2, 2, 1 }, 4 },
        { { .limit = 2, .fit = 1, .lastCut = 1 }, { 1, 0 }, 2 },
        { { .limit = 2, .fit = 1, .lastCut = 1 }, { 2, 1 }, 2 },
        { { .limit = 3, .fit = 1, .lastCut = 2 }, { 2, 2, 1 }, 1 },
        { { .limit = 3, .fit = 2, .lastCut = 2 }, { 2, 2, 2, 1 }, 2 },
        { { .limit = 48, .fit = 30, .lastCut = 32 }, QList<int>(30, 2) + QList<int>(18, 1), 48 },
        // The first row always goes: it comes whole, or breaks the reply.
        { { .limit = 4 }, { 3, 2 }, 1 },
    };
    for (const auto &row : cases)
        EXPECT_EQ(row.asking.rowsOf(row.timesAsked), row.rows)
            << row.asking.limit << " " << row.asking.fit << " " << row.timesAsked.size();
}

// escapedStreamId percent-encodes "/", ":", "?", "=", "&", space, ",", "@", "+", "#", ";" and "%"
// itself, while escapedExcludedStreamId leaves "/" and ":" as they are and still encodes the query
// characters.
TEST(StreamEscaping, escapesEveryDelimiterOnceAndKeepsPathsInExcludedFeeds)
{
    EXPECT_EQ(StreamEscaping::escapedStreamId(QStringLiteral("feed/http://a.b/c?x=1&y=a b,c@d")),
              QStringLiteral("feed%2Fhttp%3A%2F%2Fa.b%2Fc%3Fx%3D1%26y%3Da%20b%2Cc%40d"));
    EXPECT_EQ(StreamEscaping::escapedExcludedStreamId(QStringLiteral("feed/http://a.b/c?x=1")),
              QStringLiteral("feed/http://a.b/c%3Fx%3D1"));
    // A label with "+", "#" or ";" must reach the service as written.
    EXPECT_EQ(StreamEscaping::escapedStreamId(QStringLiteral("user/-/label/C++ #1;x")),
              QStringLiteral("user%2F-%2Flabel%2FC%2B%2B%20%231%3Bx"));
    // An escaped "%" is not escaped twice.
    EXPECT_EQ(StreamEscaping::escapedStreamId(QStringLiteral("feed/a%20b")),
              QStringLiteral("feed%2Fa%2520b"));
}

// Builds count subscription IDs numbered from 1; with nonFeedEvery set, every nonFeedEvery-th one
// is a label instead of a feed. A zero nonFeedEvery ends the condition before the modulo, so all
// are feeds.
QStringList subscriptions(int count, int nonFeedEvery = 0)
{
    QStringList ids;
    for (int i = 1; i <= count; ++i)
        ids.append(nonFeedEvery && i % nonFeedEvery == 0 ? QStringLiteral("user/-/label/L%1").arg(i)
                                                         : QStringLiteral("feed/f%1").arg(i));
    return ids;
}

// feedBatches closes a batch at position 12, again at 23, and ends with a final fragment at
// position 0. Traced with 23 IDs, every fourth a label: the first batch covers 1 to 12, whose
// labels 4, 8 and 12 leave nine feeds ending at f11; the second covers 13 to 23, whose labels 16
// and 20 leave nine feeds; the final fragment is empty.
TEST(FeedBatches, closeAfterTwelveThenElevenSubscriptionsAndEndWithAFinalFragment)
{
    const QList<FullCacheCycle::FeedBatch> five
        = FullCacheCycle::feedBatches(subscriptions(5), true);
    ASSERT_EQ(five.size(), 1);
    // With the flag true the fragment opens with the broadcast stream; in the false case below the
    // nine "s=" are the nine feeds alone, so no such stream is added.
    EXPECT_TRUE(five[0].fragment.startsWith(QLatin1String("s=user/-/state/com.google/broadcast&")));
    EXPECT_EQ(five[0].fragment.count(QLatin1String("s=feed%2Ff")), 5);

    const QList<FullCacheCycle::FeedBatch> many
        = FullCacheCycle::feedBatches(subscriptions(23, 4), false);
    ASSERT_EQ(many.size(), 3);
    EXPECT_EQ(many[0].position, 12);
    EXPECT_EQ(many[1].position, 23);
    EXPECT_EQ(many[2].position, 0);
    // Labels count towards the batch but are not asked for.
    EXPECT_EQ(many[0].fragment.count(QLatin1String("s=")), 9);
    EXPECT_TRUE(many[0].fragment.endsWith(QLatin1String("s=feed%2Ff11&")));
    EXPECT_EQ(many[1].fragment.count(QLatin1String("s=")), 9);
    EXPECT_TRUE(many[2].fragment.isEmpty());
}

// Each outcome is fed back as the next tick's state and inputs, which is what makes the label
// cycle: ticks 1 to 5 show the sync text, 6 to 10 the image count, and tick 11 returns queueNr 0,
// so tick 12 starts over as tick 1. Through all 22 ticks the count reads 10 of 57 in both the
// label and the HUD.
TEST(StatusLine, alternatesSyncTextAndImageTextOverElevenBusyTicks)
{
    StatusLineState line;
    StatusLine::Inputs inputs;
    inputs.cachingState = QStringLiteral("Loading articles");
    inputs.imageOperations = 57;
    inputs.imageWidth = 10;
    for (int tick = 1; tick <= 22; ++tick) {
        SCOPED_TRACE(tick);
        const StatusLine::Outcome outcome = StatusLine::setUpdateLabel(line, inputs);
        // Maps ticks 1 to 22 onto 1 to 11 twice; tick 12, for example, gives 11 % 11 + 1 = 1.
        const int shownTick = (tick - 1) % 11 + 1;
        EXPECT_EQ(outcome.line.updatingLabel,
                  shownTick <= 5 ? QStringLiteral("Loading articles")
                                 : QStringLiteral("Caching images (10/57)"));
        EXPECT_EQ(outcome.queueNr, shownTick == 11 ? 0 : shownTick);
        EXPECT_EQ(outcome.line.hudCachingImg, QStringLiteral("10 / 57"));
        EXPECT_TRUE(outcome.line.updatingLabelVisible);
        EXPECT_FALSE(outcome.line.articleDateLabelVisible);
        EXPECT_EQ(outcome.line.reloadToolbarImage, QStringLiteral("10stop"));
        line = outcome.line;
        inputs.queueNr = outcome.queueNr;
        inputs.isCurrentlyLoadingImage = outcome.isCurrentlyLoadingImage;
    }
}

// With an empty cachingState and no image operations, setUpdateLabel resets every busy field of
// the line even though the inputs still report an image loading, and keeps the comments image
// shown.
TEST(StatusLine, idleHidesTheLineAndRestoresTheDateLabelAndReloadItem)
{
    StatusLineState busy;
    busy.updatingLabelVisible = true;
    busy.spinnerVisible = true;
    busy.articleDateLabelVisible = false;
    busy.hudFeedsProgress = 1;
    busy.hudStopFeedsVisible = true;
    busy.hudCachingFeeds = QStringLiteral("x");
    busy.reloadToolbarImage = QStringLiteral("10stop");
    busy.reloadMenuItemEnabled = false;
    StatusLine::Inputs inputs;
    inputs.isCurrentlyLoadingImage = true;
    inputs.commentsImgVisible = true;
    const StatusLine::Outcome outcome = StatusLine::setUpdateLabel(busy, inputs);
    EXPECT_FALSE(outcome.line.updatingLabelVisible);
    EXPECT_FALSE(outcome.line.spinnerVisible);
    EXPECT_TRUE(outcome.line.articleDateLabelVisible);
    EXPECT_TRUE(outcome.line.commentsImgVisible);
    EXPECT_EQ(outcome.line.hudFeedsProgress, 0);
    EXPECT_FALSE(outcome.line.hudStopFeedsVisible);
    EXPECT_TRUE(outcome.line.hudCachingFeeds.isEmpty());
    EXPECT_EQ(outcome.line.reloadToolbarImage, QStringLiteral("09refresh"));
    EXPECT_TRUE(outcome.line.reloadMenuItemEnabled);
    EXPECT_FALSE(outcome.isCurrentlyLoading);
}

// The rows expect spinnerValue 1 where the paused queues leave nothing to do: both queues paused,
// the main queue paused with no images waiting, or the image queue paused with no sync text; every
// other row expects 0.
TEST(StatusLine, spinnerRestsWhenThePausedQueuesHaveNothingElseToDo)
{
    struct Row
    {
        bool queuePaused;
        bool imagesPaused;
        int images;
        const char *text;
        int spinner;
    };
    const Row rows[] = {
        { true, true, 3, "Sync", 1 }, { true, false, 0, "Sync", 1 }, { true, false, 3, "Sync", 0 },
        { false, true, 3, "", 1 },    { false, true, 3, "Sync", 0 }, { false, false, 3, "Sync", 0 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        StatusLine::Inputs inputs;
        inputs.cachingState = QString::fromLatin1(row.text);
        inputs.imageOperations = row.images;
        inputs.queueSuspended = row.queuePaused;
        inputs.imgqueueSuspended = row.imagesPaused;
        StatusLineState line;
        // Starting from the opposite value proves setUpdateLabel sets the spinner rather than
        // leaving it as it was.
        line.spinnerValue = 1 - row.spinner;
        EXPECT_EQ(StatusLine::setUpdateLabel(line, inputs).line.spinnerValue, row.spinner);
    }
}

// Builds a detached article, unread, not a link and from feed/a unless told otherwise.
ArticlePtr article(const QString &postID, bool unread = true, bool link = false,
                   const QString &source = QStringLiteral("feed/a"))
{
    ArticlePtr a = Article::createDetached();
    a->setPostID(postID);
    a->setUnread(unread);
    a->setIsLink(link);
    a->setSourceID(source);
    return a;
}

// The batch holds seven plain articles with a link article inserted at index 2. Notices go to the
// first four non-link articles by index, 0, 1, 3 and 4, the remaining three make up the overflow
// summary, and counted is 7 because the link is never counted; a batch of only a link counts 0.
TEST(NewArticleRules, fourNoticesThenASummaryAndLinkItemsNeverCount)
{
    QList<ArticlePtr> batch;
    for (int i = 0; i < 7; ++i)
        batch.append(article(QString::number(i)));
    batch.insert(2, article(QStringLiteral("link"), true, true));
    const NewArticleRules::NoticePlan plan = NewArticleRules::planNotices(batch);
    EXPECT_EQ(plan.single, (QList<int> { 0, 1, 3, 4 }));
    EXPECT_EQ(plan.overflow, 3);
    EXPECT_EQ(plan.counted, 7);
    EXPECT_EQ(NewArticleRules::planNotices({ article(QStringLiteral("l"), true, true) }).counted,
              0);
}

// belongsToList checks an article against the stream the list shows: the reading list takes read
// articles, the all-unread list only unread non-link ones, and a feed stream its own source. At
// startup the all-unread list also takes a link article. A folder stream matches when it is among
// the given folders.
TEST(NewArticleRules, insertionFollowsTheShownStreamAndSkipsDuplicates)
{
    const ArticlePtr read = article(QStringLiteral("p1"), false);
    const ArticlePtr unread = article(QStringLiteral("p2"), true);
    const ArticlePtr link = article(QStringLiteral("p3"), true, true);
    const QStringList folders { QStringLiteral("user/1/label/News") };
    EXPECT_TRUE(NewArticleRules::belongsToList(*read, SyncContext::ReadingList, {}));
    EXPECT_FALSE(NewArticleRules::belongsToList(*read, SyncContext::AllUnread, {}));
    EXPECT_TRUE(NewArticleRules::belongsToList(*unread, SyncContext::AllUnread, {}));
    EXPECT_FALSE(NewArticleRules::belongsToList(*link, SyncContext::AllUnread, {}));
    EXPECT_TRUE(NewArticleRules::belongsToListOnStartup(*link, SyncContext::AllUnread));
    EXPECT_TRUE(NewArticleRules::belongsToList(*read, QStringLiteral("feed/a"), {}));
    EXPECT_TRUE(NewArticleRules::belongsToList(*read, folders[0], folders));
    EXPECT_FALSE(NewArticleRules::belongsToList(*read, QStringLiteral("feed/b"), folders));

    // p2 is in the listed set and p1 is not. The link article counts as a duplicate with the last
    // argument false although its ID is not in the set, and does not with an empty set and true.
    const QSet<QString> listed { QStringLiteral("p2") };
    EXPECT_TRUE(NewArticleRules::isDuplicate(*unread, listed, false));
    EXPECT_FALSE(NewArticleRules::isDuplicate(*read, listed, false));
    EXPECT_TRUE(NewArticleRules::isDuplicate(*link, listed, false));
    EXPECT_FALSE(NewArticleRules::isDuplicate(*link, {}, true));
}

// plan reads the reading-list count from a key with any user number and turns the counts into
// badge actions and the total shown. With 12 the badge is set and shown directly; with 1500 the
// all-unread badge is set from the database instead. With no reading-list entry the total is 0,
// the friends badge takes the broadcast-friends count, listed feeds get their counts, and
// subscribed feeds or labels without a count are unset, while feed/a, which has one, gets no
// Unset.
TEST(UnreadBadgeRules, readingListCountsDecideBadgesAndTheShownTotal)
{
    using Action = UnreadBadgeRules::Action;
    const QString readingList = QStringLiteral("user/42/state/com.google/reading-list");
    {
        const auto plan = UnreadBadgeRules::plan({ { readingList, QStringLiteral("12") } }, {}, {});
        EXPECT_EQ(plan.numberOfUnread, 12);
        EXPECT_EQ(plan.shown, 12);
        EXPECT_TRUE(plan.actions.contains(Action { Action::Set, SyncContext::ReadingList, 12 }));
        EXPECT_TRUE(
            plan.actions.contains(Action { Action::Unset, UnreadBadgeRules::FriendsBadgeKey, 0 }));
    }
    {
        const auto plan
            = UnreadBadgeRules::plan({ { readingList, QStringLiteral("1500") } }, {}, {});
        EXPECT_EQ(plan.numberOfUnread, 1500);
        EXPECT_TRUE(plan.shownFromDatabase);
        EXPECT_TRUE(
            plan.actions.contains(Action { Action::SetFromDatabase, SyncContext::AllUnread, 0 }));
    }
    {
        const auto plan = UnreadBadgeRules::plan(
            { { QStringLiteral("feed/a"), QStringLiteral("3") },
              { QStringLiteral("user/9/state/com.google/broadcast-friends"),
                QStringLiteral("4") } },
            { QStringLiteral("feed/a"), QStringLiteral("feed/b") },
            { QStringLiteral("user/-/label/x") });
        EXPECT_EQ(plan.numberOfUnread, 0);
        EXPECT_EQ(plan.shown, 0);
        EXPECT_FALSE(plan.shownFromDatabase);
        EXPECT_TRUE(plan.actions.contains(Action { Action::Unset, SyncContext::ReadingList, 0 }));
        EXPECT_TRUE(
            plan.actions.contains(Action { Action::Set, UnreadBadgeRules::FriendsBadgeKey, 4 }));
        EXPECT_TRUE(plan.actions.contains(Action { Action::Set, QStringLiteral("feed/a"), 3 }));
        EXPECT_TRUE(plan.actions.contains(Action { Action::Unset, QStringLiteral("feed/b"), 0 }));
        EXPECT_TRUE(
            plan.actions.contains(Action { Action::Unset, QStringLiteral("user/-/label/x"), 0 }));
        EXPECT_FALSE(plan.actions.contains(Action { Action::Unset, QStringLiteral("feed/a"), 0 }));
    }
}

// statementFor maps an action name and whether it was deleted to an SQL update and its bound
// value. For most actions, in gives 1 and deleted gives 0; read is inverted onto the unread
// column, kept-unread in gives unread 1, and both touch only rows with fresh = 1. An unknown
// action such as tracking yields no statement.
TEST(StateChangeStatements, actionsMapToColumnsAndValues)
{
    struct Row
    {
        const char *action;
        bool deleted;
        const char *column;
        const char *value;
        bool freshOnly;
    };
    const Row rows[] = {
        { "starred", false, "favored", "1", false },
        { "starred", true, "favored", "0", false },
        { "broadcast", false, "shared", "1", false },
        { "broadcast-friends", true, "broadcastFriends", "0", false },
        { "like", false, "like", "1", false },
        { "fresh", true, "fresh", "0", false },
        { "read", false, "unread", "0", true },
        { "read", true, "unread", "1", true },
        { "kept-unread", false, "unread", "1", true },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.action);
        const auto statement
            = StateChangeStatements::statementFor(QString::fromLatin1(row.action), row.deleted);
        ASSERT_TRUE(statement);
        EXPECT_TRUE(
            statement->sql.contains(QStringLiteral("SET %1 = ?").arg(QLatin1String(row.column))));
        EXPECT_EQ(statement->sql.contains(QLatin1String("fresh = 1")), row.freshOnly);
        EXPECT_EQ(statement->value, QString::fromLatin1(row.value));
    }
    EXPECT_FALSE(StateChangeStatements::statementFor(QStringLiteral("tracking"), false));
}

// effectiveChanges takes the newest change of each action and returns those to apply. The rows
// show that a read row decides the unread state, in or out, over any kept-unread row, that
// kept-unread applies only without a read row and only when it is in, and that other actions pass
// through as their newest row says.
TEST(StateChangeStatements, theCurrentMembershipOfEachListDecides)
{
    using Newest = StateChangeStatements::Newest;
    using Change = std::pair<QString, bool>;
    struct Row
    {
        const char *name;
        Newest newest; // the newest listed change per action
        QList<Change> applied;
    };
    const Row rows[] = {
        // Newer read, older kept-unread: in read wins, whatever the order.
        { "newer read, older kept-unread",
          { { "read", false }, { "kept-unread", false } },
          { { "read", false } } },
        // A read and its kept-unread removal at the same time.
        { "read with kept-unread left",
          { { "read", false }, { "kept-unread", true } },
          { { "read", false } } },
        { "left read, then left kept-unread",
          { { "read", true }, { "kept-unread", true } },
          { { "read", true } } },
        { "in kept-unread, no read row",
          { { "kept-unread", false } },
          { { "kept-unread", false } } },
        { "kept-unread left, no read row", { { "kept-unread", true } }, {} },
        // Starred then unstarred within one pass: the newest row says out.
        { "star then unstar", { { "starred", true } }, { { "starred", true } } },
        { "liked", { { "like", false } }, { { "like", false } } },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(StateChangeStatements::effectiveChanges(row.newest), row.applied);
    }
}

// decide says, for what the sign-in was for and the step that failed, whether the sign-in is
// marked expired and whether the work goes on. In these rows an error while authorising never
// stops the work, 401 forgets the sign-in when authorising but not when sending, and 500 forgets
// nothing.
TEST(SignInProbe, errorsForgetTheSignInAndDecideWhetherTheWorkRuns)
{
    using P = SignInProbe::Purpose;
    using S = SignInProbe::Step;
    struct Row
    {
        P purpose;
        S step;
        qint64 code;
        bool forget;
        bool goOn;
    };
    const Row rows[] = {
        { P::FullCycle, S::Authorise, 401, true, true },
        { P::FullCycle, S::Authorise, -1012, true, true },
        { P::FullCycle, S::Authorise, 500, false, true },
        { P::FullCycle, S::Send, -1013, true, false },
        { P::FullCycle, S::Send, 401, false, true },
        { P::FullCycle, S::Send, -1001, false, true },
        { P::Refresh, S::Send, 400, true, false },
        { P::Refresh, S::Send, -1012, true, false },
        { P::Refresh, S::Authorise, 400, true, true },
        { P::TokenCheck, S::Send, -1012, true, false },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.code);
        const SignInProbe::Decision decision = SignInProbe::decide(row.purpose, row.step, row.code);
        EXPECT_EQ(decision.markAuthExpired, row.forget);
        EXPECT_EQ(decision.goOn, row.goOn);
    }
}

} // namespace
} // namespace tavik::test
