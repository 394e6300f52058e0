#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace tavik::test::twin {

// The requests a pass makes, as the faults pick them.
enum class RequestKind {
    SubscriptionList,
    TagList,
    UnreadCounts,
    FolderOrder,
    IdListing,
    Items,
    FriendsShares,
    Write,
    Other,
    // The token's refresh at the sign-in provider, the edit token, and the
    // sign-in probe a refresh and a full cycle begin with.
    SignIn,
    Token,
    Probe,
};
// The kinds the plain generator picks from: a pass's own requests.
inline constexpr int RequestKinds = int(RequestKind::Other);
inline constexpr int AllRequestKinds = int(RequestKind::Probe) + 1;

enum class FaultKind {
    // The connection closes before a byte of the reply.
    NoReply,
    // 500 or 503 with a short text.
    FailureStatus,
    // A proxy's page in place of the reply, with 200.
    HtmlPage,
    // The body cut at any byte, its framing whole.
    Cut,
    // The reply's own form with nothing in it: an empty list, a feed
    // without entries, an empty body for a write.
    EmptyReply,
    // Entries side by side damaged: a character XML forbids raw or as a
    // reference, an undefined entity, a reply cut inside a character.
    DamagedEntries,
    // The reply held back and released after later ones.
    Held,
    // The stop pressed as the request comes in; it is never answered.
    Stop,
    // Quitting begins as the request comes in; it is never answered. Once
    // the engine's threads have ended, a new window starts over the store.
    Quit,
    // Every connection refused, over several passes (a spell, not a fault
    // of one request; tallied by the requests it struck).
    Offline,
};
// The kinds the plain generator picks from.
inline constexpr int FaultKinds = int(FaultKind::Stop) + 1;
inline constexpr int AllFaultKinds = int(FaultKind::Offline) + 1;

enum class EntryDamage { ForbiddenRaw, ForbiddenReference, UndefinedEntity, CutInsideCharacter };

// Window: the window's own requests outside a pass (an action's).
enum class PassKind { Start, Refresh, FullCycle, Window };
inline constexpr int PassKinds = 4;

enum class ChangeKind {
    AddItems,
    ReadElsewhere,
    StarElsewhere,
    TagElsewhere,
    Subscribe,
    Unsubscribe,
    FileIntoFolder,
    FileIntoNewFolder,
    RenameFolder,
    EmptyFolder,
    RemoveFolder,
    LabelToFolder,
    // Follow-ups a real account makes: the feed last unsubscribed
    // subscribed again (its history with it); another feed filed into the
    // folder last made or renamed.
    SubscribeAgain,
    FileIntoLastFolder,
};
// The kinds the plain generator picks from.
inline constexpr int ChangeKinds = int(ChangeKind::LabelToFolder) + 1;
inline constexpr int AllChangeKinds = int(ChangeKind::FileIntoLastFolder) + 1;

enum class ActionKind {
    Read,
    Star,
    Tag,
    MarkAllFeed,
    MarkAllFolder,
    MarkAllTag,
    Unsubscribe,
    Subscribe,
    RenameFolder,
};
inline constexpr int ActionKinds = int(ActionKind::RenameFolder) + 1;

struct Fault
{
    FaultKind kind = FaultKind::NoReply;
    RequestKind on = RequestKind::Items;
    // The request of that kind in the pass it strikes, from 0.
    int ordinal = 0;
    // A cut's place in permille of the body; the first damaged entry; a
    // failure status's choice.
    int at = 0;
    EntryDamage damage = EntryDamage::ForbiddenRaw;
    int entries = 1;
};

// Indices are taken modulo what the service has when the change is made,
// so a shrunk script still names something.
struct Change
{
    ChangeKind kind = ChangeKind::AddItems;
    int a = 0;
    int b = 0;
    // In a widened script, a number of its own that names what it makes (a
    // feed, a folder), whenever it is made: in a disturbed run a change can
    // come before or after another than in its twin.
    int tag = -1;
};

struct Action
{
    ActionKind kind = ActionKind::Read;
    int a = 0;
    int tag = -1;
};

// A change or an action made during a pass, as the `ordinal`th request of
// kind `on` comes in (from 0); one the pass never reaches comes after it,
// and so does a widened pass's change that files what an earlier change of
// the pass files or folds (the harness's holdBackCrossingChanges).
struct During
{
    std::optional<Change> change;
    std::optional<Action> action;
    RequestKind on = RequestKind::Items;
    int ordinal = 0;
};

// The network from here on, in the disturbed run: every connection refused,
// or every write refused with 500 while reads work.
enum class Network { Online, Offline, WritesRefused };

struct Step
{
    enum class Kind { Pass, Change, Action, Network };
    Kind kind = Kind::Pass;
    // A pass.
    PassKind pass = PassKind::Refresh;
    bool readAhead = true;
    QList<Fault> faults;
    // A change or an action on its own, or made during the pass as the
    // first request of `duringOn` comes in.
    std::optional<Change> change;
    std::optional<Action> action;
    RequestKind duringOn = RequestKind::Items;
    // Further changes and actions during the pass (the widened scripts).
    QList<During> during;
    // A Network step.
    Network network = Network::Online;
    // An action's faults (the widened scripts) are in `faults` too: they
    // strike the window's own requests.
};

struct Script
{
    quint64 seed = 0;
    QList<Step> steps;
    // Items whose entry breaks every reply it is in, for good: how many and
    // whether side by side.
    int brokenItems = 0;
    bool brokenSideBySide = false;
    // A widened script: the refresh begins with its sign-in probe, the token
    // is refreshed at each pass, and faults reach every request.
    bool wide = false;
    // The account's size: 12 items a feed, or a larger one.
    int itemsPerFeed = 12;
    // The days each feed's items are spread over (older than a month: read).
    int spanDays = 32;
};

Script generate(quint64 seed);
// The widened generator: more changes and faults a pass, faults on any
// request (sign-in, the edit token and the probe among them, the window's
// own and the replays), quits, offline spells and refused writes, larger
// accounts, 4-15 steps. `generate` draws what it always drew.
Script generateWide(quint64 seed);
// TAVIK_SIM_WIDE=1 picks the widened generator.
Script generateFor(quint64 seed, bool wide);

const char *name(RequestKind kind);
const char *name(FaultKind kind);
const char *name(PassKind kind);
const char *name(ChangeKind kind);
const char *name(ActionKind kind);
const char *name(EntryDamage damage);
const char *name(Network network);

// One line a step, as a table: what a failing seed prints.
QStringList describe(const Script &script);

// Scripts with one step, one fault or the broken items fewer, the first
// step (the first start) always kept: the shrinker's candidates.
QList<Script> smallerScripts(const Script &script);

// How often each fault struck each kind of request and each kind of pass.
struct FaultTally
{
    std::array<std::array<int, AllRequestKinds>, AllFaultKinds> byRequest {};
    std::array<std::array<int, PassKinds>, AllFaultKinds> byPass {};
    void add(const FaultTally &other);
    QStringList table(bool wide) const;
    // The pairs that can occur and never did (with the plain generator's
    // kinds only, or the widened one's).
    QStringList unstruck(bool wide) const;
};

} // namespace tavik::test::twin
