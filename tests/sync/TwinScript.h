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
};
inline constexpr int RequestKinds = int(RequestKind::Other);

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
};
inline constexpr int FaultKinds = int(FaultKind::Stop) + 1;

enum class EntryDamage { ForbiddenRaw, ForbiddenReference, UndefinedEntity, CutInsideCharacter };

enum class PassKind { Start, Refresh, FullCycle };
inline constexpr int PassKinds = 3;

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
};
inline constexpr int ChangeKinds = int(ChangeKind::LabelToFolder) + 1;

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
};

struct Action
{
    ActionKind kind = ActionKind::Read;
    int a = 0;
};

struct Step
{
    enum class Kind { Pass, Change, Action };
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
};

struct Script
{
    quint64 seed = 0;
    QList<Step> steps;
    // Items whose entry breaks every reply it is in, for good: how many and
    // whether side by side.
    int brokenItems = 0;
    bool brokenSideBySide = false;
};

Script generate(quint64 seed);

const char *name(RequestKind kind);
const char *name(FaultKind kind);
const char *name(PassKind kind);
const char *name(ChangeKind kind);
const char *name(ActionKind kind);
const char *name(EntryDamage damage);

// One line a step, as a table: what a failing seed prints.
QStringList describe(const Script &script);

// Scripts with one step, one fault or the broken items fewer, the first
// step (the first start) always kept: the shrinker's candidates.
QList<Script> smallerScripts(const Script &script);

// How often each fault struck each kind of request and each kind of pass.
struct FaultTally
{
    std::array<std::array<int, RequestKinds + 1>, FaultKinds> byRequest {};
    std::array<std::array<int, PassKinds>, FaultKinds> byPass {};
    void add(const FaultTally &other);
    QStringList table() const;
    // The pairs that can occur and never did.
    QStringList unstruck() const;
};

} // namespace tavik::test::twin
