#include "tests/sync/StoreSnapshot.h"
#include "tests/sync/SyncEngineFixture.h"

#include <optional>

namespace tavik::test {

namespace {

enum class ListReplyKind { Subscriptions, Tags, UnreadCounts };

enum class ListDamage {
    // A character XML forbids, raw and as a reference, in the first entry.
    ForbiddenCharacters,
    // A byte that is not UTF-8 in the first entry's name.
    ByteNotUtf8,
    // The whole reply passed on in ISO-8859-1 by a proxy that says so.
    Latin1WithItsCharset,
    // The reply cut at half its length.
    CutAtHalf,
    // A proxy's page in place of the list.
    HtmlPage,
};

struct ListDamageRow
{
    ListReplyKind kind;
    ListDamage damage;
};

const char *routeOf(ListReplyKind kind)
{
    switch (kind) {
    case ListReplyKind::Subscriptions:
        return "/reader/api/0/subscription/list";
    case ListReplyKind::Tags:
        return "/reader/api/0/tag/list";
    case ListReplyKind::UnreadCounts:
        return "/reader/api/0/unread-count";
    }
    return "";
}

std::string listDamageRowName(const ListDamageRow &row)
{
    static const char *const kinds[] = { "subscriptions", "tags", "unreadCounts" };
    static const char *const damages[]
        = { "ForbiddenCharacters", "ByteNotUtf8", "Latin1WithItsCharset", "CutAtHalf", "HtmlPage" };
    return std::string(kinds[int(row.kind)]) + damages[int(row.damage)];
}

void PrintTo(const ListDamageRow &row, std::ostream *out)
{
    *out << listDamageRowName(row);
}

// Whether the damage leaves a reply that is still the whole list.
bool leavesTheListWhole(ListDamage damage)
{
    return damage != ListDamage::CutAtHalf && damage != ListDamage::HtmlPage;
}

void damageList(ListDamage damage, QByteArray &body)
{
    // Inside the first entry's first string: a title, a label's id or a
    // stream's id.
    const qsizetype name = body.indexOf("<string name=\"", body.indexOf("<list"));
    const qsizetype text = body.indexOf('>', name) + 1;
    switch (damage) {
    case ListDamage::ForbiddenCharacters:
        body.insert(body.indexOf("</string>", text), "\x01&#1;&#xFFFE;");
        break;
    case ListDamage::ByteNotUtf8:
        body.insert(body.indexOf("</string>", text), "\xff");
        break;
    case ListDamage::Latin1WithItsCharset:
        body = QString::fromUtf8(body).toLatin1();
        break;
    case ListDamage::CutAtHalf:
        body.truncate(body.size() / 2);
        break;
    case ListDamage::HtmlPage:
        body = "<html><body>Service unavailable</body></html>";
        break;
    }
}

} // namespace

// The list replies a first sync and a refresh read, damaged while they run;
// then the damage ends and the next full cycle and refresh run. ListDamage that leaves the
// list whole is read as the items are read (what XML forbids left out, what
// is not UTF-8 read in the charset named, or as U+FFFD): the list is
// applied at once. A list that is not whole is no answer: nothing of it is
// applied, it is asked for once a pass, and once the damage ends the store
// is the one an undamaged run leaves.
class DamagedListRepliesTest : public SyncEngineTest,
                               public testing::WithParamInterface<ListDamageRow>
{
protected:
    std::unique_ptr<ReaderAccount> makeAccount() override { return sampleAccountOf(4); }

    struct Run
    {
        // How many entries of the list the pass read while it was damaged.
        int entriesRead = 0;
        int feedsApplied = 0;
        int listRequests = 0;
        QMap<QString, QStringList> store;
    };

    Run run(std::optional<ListDamageRow> row)
    {
        startOver();
        nameTags();
        const ListDamageRow damaged = row.value_or(GetParam());
        if (row) {
            InjectedFailure failure;
            failure.damage = [damage = row->damage](QByteArray &body) { damageList(damage, body); };
            if (row->damage == ListDamage::Latin1WithItsCharset)
                failure.contentType = "text/xml; charset=ISO-8859-1";
            m_service->injectFailure(routeOf(row->kind), failure);
        }
        m_service->clearRequests();
        // The full cycle reads the subscription list, the refresh all three.
        runFullCycle();
        m_clock.advance(700);
        runRefresh();
        Run result;
        result.feedsApplied = int(m_engine->state().allSubscriptions().size());
        switch (damaged.kind) {
        case ListReplyKind::Subscriptions:
            result.entriesRead = result.feedsApplied;
            break;
        case ListReplyKind::Tags:
            result.entriesRead = int(m_engine->state().allLabels().size());
            break;
        case ListReplyKind::UnreadCounts:
            result.entriesRead = int(m_engine->state().allUnRead().size());
            break;
        }
        result.listRequests = int(m_service->requests(routeOf(damaged.kind)).size());
        m_service->withState([](ReaderServiceState &state) { state.failures.clear(); });
        m_clock.advance(3600);
        runFullCycle();
        m_clock.advance(700);
        runRefresh();
        result.store = withoutStamps(normalisedStore(m_service->port()));
        return result;
    }
};

TEST_P(DamagedListRepliesTest, aWholeListIsReadAsTheItemsAreAndAPartOfOneIsNoAnswer)
{
    const ListDamageRow &row = GetParam();
    const Run undamaged = run(std::nullopt);
    ASSERT_GT(undamaged.feedsApplied, 0);
    ASSERT_GT(undamaged.entriesRead, 0);
    const Run damaged = run(row);
    // Once a pass: a damaged list is not asked for again and again.
    EXPECT_LE(damaged.listRequests, 2);
    if (leavesTheListWhole(row.damage)) {
        EXPECT_EQ(damaged.entriesRead, undamaged.entriesRead);
    } else if (row.kind == ListReplyKind::Subscriptions) {
        EXPECT_EQ(damaged.feedsApplied, 0);
    }
    // What the damage changed in a name reads as it was written, or with
    // U+FFFD in place of the byte: only the titles of a subscription list are
    // kept in the store, so only that row keeps its trace there.
    if (row.kind == ListReplyKind::Subscriptions && row.damage == ListDamage::ByteNotUtf8)
        return;
    expectSameStore(undamaged.store, damaged.store);
}

INSTANTIATE_TEST_SUITE_P(Rows, DamagedListRepliesTest, testing::ValuesIn([] {
                             std::vector<ListDamageRow> rows;
                             for (const ListReplyKind kind :
                                  { ListReplyKind::Subscriptions, ListReplyKind::Tags,
                                    ListReplyKind::UnreadCounts })
                                 for (const ListDamage damage :
                                      { ListDamage::ForbiddenCharacters, ListDamage::ByteNotUtf8,
                                        ListDamage::Latin1WithItsCharset, ListDamage::CutAtHalf,
                                        ListDamage::HtmlPage })
                                     rows.push_back({ kind, damage });
                             return rows;
                         }()),
                         [](const testing::TestParamInfo<ListDamageRow> &info) {
                             return listDamageRowName(info.param);
                         });

} // namespace tavik::test
