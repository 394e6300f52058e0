#include "sync/FolderRenameAtService.h"
#include "sync/SubscriptionListApply.h"
#include "tests/sync/SyncEngineFixture.h"

namespace tavik::test {

namespace {

const QString From = QStringLiteral("Technology");
const QString To = QStringLiteral("Computing");

// A folder renamed in the window, against a service that changed since the
// window last read its lists.
struct RenameCase
{
    const char *name;
    // What another client (or the rename's own lost reply) did before.
    std::function<void(ReaderAccount &)> before;
    // The request of the rename's that fails, and how; none for null.
    const char *failingPath;
    InjectedFailure failure;
    FolderRenameAtService::Outcome outcome;
    // The feeds filed under the new name afterwards, from those the folder
    // held at the start and the loose feed the service may have filed there.
    std::function<QStringList(const QStringList &atStart, const QString &loose)> underNewName;
};

QStringList none(const QStringList &, const QString &)
{
    return {};
}

InjectedFailure status(int code)
{
    InjectedFailure failure;
    failure.statusCode = code;
    return failure;
}

InjectedFailure dropped()
{
    InjectedFailure failure;
    failure.dropConnection = true;
    return failure;
}

// The service acts on the request; its reply breaks off on the way.
InjectedFailure cutShort()
{
    InjectedFailure failure;
    failure.cutMidBody = true;
    return failure;
}

// The service acts on the request; its reply comes whole in form, its
// body cut to nothing on the way.
InjectedFailure emptied()
{
    InjectedFailure failure;
    failure.damage = [](QByteArray &body) { body.clear(); };
    return failure;
}

void PrintTo(const RenameCase &rename, std::ostream *out)
{
    *out << rename.name;
}

QList<SampleFeed *> filedUnder(ReaderAccount &account, const QString &label)
{
    QList<SampleFeed *> feeds;
    for (SampleFeed &feed : account.feeds()) {
        if (feed.subscribed && feed.folders.contains(label))
            feeds.append(&feed);
    }
    return feeds;
}

SampleFeed *looseFeed(ReaderAccount &account)
{
    for (SampleFeed &feed : account.feeds()) {
        if (feed.subscribed && feed.folders.isEmpty())
            return &feed;
    }
    return nullptr;
}

} // namespace

class FolderRenameAtServiceTest : public SyncEngineTest,
                                  public testing::WithParamInterface<RenameCase>
{
protected:
    std::unique_ptr<ReaderAccount> makeAccount() override
    {
        auto account = sampleAccountOf(2);
        // The loose feed the cases file under the folder: one with no folder.
        for (SampleFeed &feed : account->feeds()) {
            if (feed.subscribed && !feed.folders.contains(From)) {
                feed.folders.clear();
                break;
            }
        }
        return account;
    }
};

TEST_P(FolderRenameAtServiceTest, movesWhatTheServiceFilesThereOrNothing)
{
    const RenameCase &rename = GetParam();
    QString folderKey;
    QStringList atStart;
    QString loose;
    m_service->withState([&](ReaderServiceState &state) {
        ReaderAccount &account = *state.account;
        folderKey = account.labelStream(From);
        for (const SampleFeed *feed : filedUnder(account, From))
            atStart.append(feed->streamId);
        loose = looseFeed(account)->streamId;
        rename.before(account);
        account.invalidateListings();
    });
    ASSERT_GE(atStart.size(), 3);
    if (rename.failingPath)
        m_service->injectFailure(rename.failingPath, rename.failure);
    m_service->clearRequests();

    const FolderRenameAtService::Outcome outcome = FolderRenameAtService::renameFolder(
        m_connector, m_engine->subscriptionListApply(), folderKey, To);
    EXPECT_EQ(int(outcome), int(rename.outcome));
    const bool renamed = outcome == FolderRenameAtService::Outcome::Renamed;

    QStringList expected = rename.underNewName(atStart, loose);
    expected.sort();
    m_service->withState([&](ReaderServiceState &state) {
        QStringList moved;
        for (const SampleFeed *feed : filedUnder(*state.account, To))
            moved.append(feed->streamId);
        moved.sort();
        EXPECT_EQ(moved, expected);
        if (renamed) {
            EXPECT_FALSE(state.account->labels().contains(From));
        }
    });
    // A rename that fails before the move leaves the service as it was.
    if (!FolderRenameAtService::movedToNewName(outcome)
        && outcome != FolderRenameAtService::Outcome::MoveRefused) {
        for (const TestHttpRequest &request : m_service->requests())
            EXPECT_NE(request.method, "POST") << request.path.constData();
    }
}

using Outcome = FolderRenameAtService::Outcome;
const char *const SubscriptionList = "/reader/api/0/subscription/list";

const RenameCase RenameCases[] = {
    { "theServiceFilesOneMoreAndOneFewer",
      [](ReaderAccount &account) {
          SampleFeed *gone = filedUnder(account, From).first();
          gone->subscribed = false;
          gone->folders.clear();
          looseFeed(account)->folders.append(From);
      },
      nullptr,
      {},
      Outcome::Renamed,
      [](const QStringList &atStart, const QString &loose) {
          return atStart.mid(1) + QStringList { loose };
      } },
    // The window's own lists would file the feeds back under a folder the
    // service has emptied, or name feeds no longer subscribed to.
    { "theListDoesNotRead", [](ReaderAccount &) {}, SubscriptionList, status(503),
      Outcome::ListUnreadable, none },
    { "theListDoesNotCome", [](ReaderAccount &) {}, SubscriptionList, dropped(),
      Outcome::Unreachable, none },
    { "theMoveIsRefused", [](ReaderAccount &) {}, "/reader/api/0/subscription/edit", status(500),
      Outcome::MoveRefused, none },
    { "theFolderWasEmptiedElsewhere",
      [](ReaderAccount &account) {
          for (SampleFeed *feed : filedUnder(account, From))
              feed->folders.removeAll(From);
      },
      nullptr,
      {},
      Outcome::NothingFiled,
      none },
    // The move went through and its reply was lost; the user tries again.
    { "theFeedsMovedAlready",
      [](ReaderAccount &account) {
          for (SampleFeed *feed : filedUnder(account, From))
              feed->folders.replace(feed->folders.indexOf(From), To);
          account.addTag(From);
      },
      nullptr,
      {},
      Outcome::Renamed,
      [](const QStringList &atStart, const QString &) { return atStart; } },
    // The list shows where the feeds are now: the old label goes.
    { "theMovesReplyBreaksOff", [](ReaderAccount &) {}, "/reader/api/0/subscription/edit",
      cutShort(), Outcome::Renamed,
      [](const QStringList &atStart, const QString &) { return atStart; } },
    // A reply that is not the service's "OK" does not say the move was
    // not made: the list does, and the old label goes.
    { "theMovesReplyComesEmpty", [](ReaderAccount &) {}, "/reader/api/0/subscription/edit",
      emptied(), Outcome::Renamed,
      [](const QStringList &atStart, const QString &) { return atStart; } },
    // The feeds are where the window shows them, under the new name.
    { "theOldLabelIsKept", [](ReaderAccount &) {}, "/reader/api/0/disable-tag", status(500),
      Outcome::OldLabelKept, [](const QStringList &atStart, const QString &) { return atStart; } },
};

INSTANTIATE_TEST_SUITE_P(Cases, FolderRenameAtServiceTest, testing::ValuesIn(RenameCases),
                         [](const testing::TestParamInfo<RenameCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace tavik::test
