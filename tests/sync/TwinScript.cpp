/*
 * Generates seeded scripts for a simulated sync run and turns them into text. A Script is a list
 * of steps, passes carrying faults and during-events, service changes, user actions and network
 * spells, drawn from a Dice so that the same seed and the same order of draws always give the same
 * script. generate makes the plain scripts and generateWide the widened ones, with generateFor
 * choosing; describe prints a script one step a line, smallerScripts lists scripts that each drop
 * one element, and FaultTally adds up which fault met which request or pass kind and lists the
 * pairs never met.
 */
#include "tests/sync/TwinScript.h"

#include <random>

namespace tavik::test::twin {

namespace {

// Wraps a 64-bit Mersenne Twister. Every draw advances the one engine, so adding, removing or
// reordering a draw changes every later value and so every script made from a seed.
class Dice
{
public:
    // The seed is multiplied and offset by one before seeding, so seed 0 seeds the engine with 1.
    explicit Dice(quint64 seed)
        : m_engine(seed * 0x9E3779B97F4A7C15ULL + 1)
    { }
    // Returns a uniform value from 0 to n - 1; n must be at least 1 for that range to exist.
    int below(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(m_engine)); }
    // Compares a draw from 0 to 99 with percent, so chance(60) is true for 60 of the 100 values.
    bool chance(int percent) { return below(100) < percent; }
    // An index into weights, drawn by weight.
    int weighted(std::initializer_list<int> weights)
    {
        // Subtracts each weight from the roll until it falls below one: with {60, 25, 15} a roll
        // of 70 passes the first weight, becomes 10, and returns index 1.
        int total = 0;
        for (const int weight : weights)
            total += weight;
        int roll = below(total);
        int index = 0;
        for (const int weight : weights) {
            if (roll < weight)
                return index;
            roll -= weight;
            ++index;
        }
        // Reached only if the loop ends without returning, which a roll below the total rules out
        // for non-negative weights; it then gives the last index.
        return index - 1;
    }

private:
    std::mt19937_64 m_engine;
};

// Draws a fault's kind from the first FaultKinds kinds and its request from the first
// RequestKinds, each uniformly, then an ordinal 0 to 2 favouring the first, a position from 0 to
// 999, a damage kind and 1 to 4 entries.
Fault makeFault(Dice &dice)
{
    Fault fault;
    fault.kind = FaultKind(dice.below(FaultKinds));
    fault.on = RequestKind(dice.below(RequestKinds));
    // A write's reply holds no entries: its damage is a cut.
    if (fault.kind == FaultKind::DamagedEntries && fault.on == RequestKind::Write)
        fault.kind = FaultKind::Cut;
    fault.ordinal = dice.weighted({ 60, 25, 15 });
    fault.at = dice.below(1000);
    fault.damage = EntryDamage(dice.below(4));
    fault.entries = 1 + dice.weighted({ 50, 25, 15, 10 });
    return fault;
}

// A change is its kind and two numbers from 0 to 999.
Change makeChange(Dice &dice)
{
    return { ChangeKind(dice.below(ChangeKinds)), dice.below(1000), dice.below(1000) };
}

Action makeAction(Dice &dice)
{
    return { ActionKind(dice.below(ActionKinds)), dice.below(1000) };
}

// A start pass draws neither change nor action: the && checks the kind first, so no dice are
// rolled for them. duringOn draws from one kind fewer than RequestKinds.
Step makePass(Dice &dice, PassKind kind)
{
    Step step;
    step.kind = Step::Kind::Pass;
    step.pass = kind;
    step.readAhead = dice.chance(60);
    // Zero, one or two faults, one the likeliest.
    const int faults = dice.weighted({ 25, 45, 30 });
    for (int i = 0; i < faults; ++i)
        step.faults.append(makeFault(dice));
    if (kind != PassKind::Start && dice.chance(25))
        step.change = makeChange(dice);
    if (kind != PassKind::Start && dice.chance(20))
        step.action = makeAction(dice);
    step.duringOn = RequestKind(dice.below(RequestKinds - 1));
    return step;
}

// --- The widened generator ------------------------------------------------------------

Fault makeWideFault(Dice &dice, bool inWindow)
{
    // The nine weights reach kinds 0 to 8 only, so index 9, which name() calls offline, is never
    // drawn here.
    Fault fault;
    // Quitting is rarer than the faults a pass lives through.
    fault.kind = FaultKind(dice.weighted({ 13, 13, 12, 13, 13, 12, 12, 8, 4 }));
    // Faults in a window step fall only on the requests listed below, and a stop or quit becomes a
    // failure status there.
    if (inWindow) {
        // What the window's own flows ask for: the writes, the edit token,
        // a subscribe's first listing and load, a rename's list reads.
        static const RequestKind asked[]
            = { RequestKind::Write,   RequestKind::Token,        RequestKind::SubscriptionList,
                RequestKind::TagList, RequestKind::UnreadCounts, RequestKind::IdListing,
                RequestKind::Items };
        fault.on = asked[dice.below(int(std::size(asked)))];
        if (fault.kind == FaultKind::Quit || fault.kind == FaultKind::Stop)
            fault.kind = FaultKind::FailureStatus;
    } else {
        // Outside a window any request kind up to AllRequestKinds can be hit, with other moved to
        // probe.
        fault.on = RequestKind(dice.below(AllRequestKinds));
        if (fault.on == RequestKind::Other)
            fault.on = RequestKind::Probe;
    }
    // Writes, sign-in, token and probe replies carry no entries, so damaged entries on them
    // becomes a cut, the same rule unstruck uses.
    const bool noEntries = fault.on == RequestKind::Write || fault.on == RequestKind::SignIn
        || fault.on == RequestKind::Token || fault.on == RequestKind::Probe;
    if (fault.kind == FaultKind::DamagedEntries && noEntries)
        fault.kind = FaultKind::Cut;
    // Any request of the kind, the first ones most often.
    fault.ordinal = dice.chance(70) ? dice.weighted({ 50, 25, 15, 10 }) : dice.below(12);
    fault.at = dice.below(1000);
    fault.damage = EntryDamage(dice.below(4));
    fault.entries = 1 + dice.weighted({ 50, 25, 15, 10 });
    return fault;
}

// Fourteen weights, one per change kind that name() lists.
Change makeWideChange(Dice &dice)
{
    const auto kind = ChangeKind(dice.weighted({ 12, 8, 7, 7, 9, 9, 7, 7, 7, 5, 5, 6, 6, 6 }));
    return { kind, dice.below(1000), dice.below(1000) };
}

// A during entry holds either a change or an action, never both, plus the request kind it comes at
// and an ordinal from 0 to 4.
During makeDuring(Dice &dice, bool change)
{
    During during;
    if (change)
        during.change = makeWideChange(dice);
    else
        during.action = makeAction(dice);
    during.on = RequestKind(dice.below(RequestKinds));
    during.ordinal = dice.weighted({ 50, 20, 12, 10, 8 });
    return during;
}

// Up to three faults and up to three changes; a start pass gets no actions, since the conditional
// gives 0 without a draw, and other passes up to two.
Step makeWidePass(Dice &dice, PassKind kind)
{
    Step step;
    step.kind = Step::Kind::Pass;
    step.pass = kind;
    step.readAhead = dice.chance(60);
    const int faults = dice.weighted({ 20, 35, 30, 15 });
    for (int i = 0; i < faults; ++i)
        step.faults.append(makeWideFault(dice, false));
    const int changes = dice.weighted({ 55, 25, 12, 8 });
    for (int i = 0; i < changes; ++i)
        step.during.append(makeDuring(dice, true));
    const int actions = kind == PassKind::Start ? 0 : dice.weighted({ 65, 25, 10 });
    for (int i = 0; i < actions; ++i)
        step.during.append(makeDuring(dice, false));
    return step;
}

// A user action step, with a 30% chance of one fault drawn from the window's requests.
Step makeWideAction(Dice &dice)
{
    Step step;
    step.kind = Step::Kind::Action;
    step.action = makeAction(dice);
    if (dice.chance(30))
        step.faults.append(makeWideFault(dice, true));
    return step;
}

// A step that only switches the network state.
Step networkStep(Network network)
{
    Step step;
    step.kind = Step::Kind::Network;
    step.network = network;
    return step;
}

} // namespace

// Builds a widened script: a start pass whose faults are dropped 35% of the time, then at least 3
// to 14 further steps, broken items with a 15% chance, and running tags. The loop tests the count
// only before each draw, so a network spell, which appends a switch, two to four steps and a
// switch back, can carry the script past it: with steps at 3, one spell after the start can leave
// seven steps.
Script generateWide(quint64 seed)
{
    // A stream of its own, so that a widened seed is not a plain seed's
    // script with more in it.
    Dice dice(seed ^ 0x5749444553494D00ULL);
    Script script;
    script.seed = seed;
    script.wide = true;
    // Sometimes a larger account: feeds with more than 100 items, and more
    // than 1,000 unread in all (the items of the last two weeks, most of
    // them unread). It stays under the 2,500 items the first sync lists
    // with whatever a script adds: past it, which items that list leaves
    // out would depend on when the items added during it came.
    if (dice.chance(6)) {
        script.itemsPerFeed = 110;
        script.spanDays = 16;
    }
    script.steps.append(makeWidePass(dice, PassKind::Start));
    if (dice.chance(35))
        script.steps.first().faults.clear();
    const int steps = 3 + dice.below(12);
    while (script.steps.size() < steps + 1) {
        switch (dice.weighted({ 45, 20, 22, 13 })) {
        case 0:
            // weighted gives pass kinds 0 to 2, named start, refresh and full cycle, so no window
            // pass is drawn here.
            script.steps.append(makeWidePass(dice, PassKind(dice.weighted({ 15, 55, 30 }))));
            break;
        case 1: {
            Step step;
            step.kind = Step::Kind::Change;
            step.change = makeWideChange(dice);
            script.steps.append(step);
            break;
        }
        case 2:
            script.steps.append(makeWideAction(dice));
            break;
        default: {
            // A spell of two to four steps offline, or with the writes
            // refused, the user reading, starring and tagging meanwhile.
            script.steps.append(
                networkStep(dice.chance(60) ? Network::Offline : Network::WritesRefused));
            const int spell = 2 + dice.below(3);
            for (int i = 0; i < spell; ++i) {
                if (dice.chance(50)) {
                    // The spell's refreshes bring no changes of their own:
                    // a write the user makes again as the network comes
                    // back then meets the service as it left it.
                    Step pass = makeWidePass(dice, PassKind::Refresh);
                    pass.during.clear();
                    script.steps.append(pass);
                } else {
                    Step step;
                    step.kind = Step::Kind::Action;
                    // below(3) picks one of the first three action kinds, which name() lists as
                    // read, star and tag.
                    step.action = Action { ActionKind(dice.below(3)), dice.below(1000) };
                    script.steps.append(step);
                }
            }
            script.steps.append(networkStep(Network::Online));
            break;
        }
        }
    }
    if (dice.chance(15)) {
        script.brokenItems = 1 + dice.below(5);
        script.brokenSideBySide = dice.chance(50);
    }
    // Gives every change and action a distinct tag in script order: a step's own change, then its
    // action, then its during entries in turn.
    int tag = 0;
    for (Step &step : script.steps) {
        if (step.change)
            step.change->tag = tag++;
        if (step.action)
            step.action->tag = tag++;
        for (During &during : step.during) {
            if (during.change)
                during.change->tag = tag++;
            if (during.action)
                during.action->tag = tag++;
        }
    }
    return script;
}

// The two generators seed different streams, so the same seed gives unrelated scripts in each.
Script generateFor(quint64 seed, bool wide)
{
    return wide ? generateWide(seed) : generate(seed);
}

// Builds a plain script: a start pass, its faults cleared 40% of the time, then 4 to 9 steps split
// by weight among passes, service changes and user actions, and sometimes 1 to 5 items broken for
// good. Unlike generateWide it assigns no tags and adds no network steps.
Script generate(quint64 seed)
{
    Dice dice(seed);
    Script script;
    script.seed = seed;
    script.steps.append(makePass(dice, PassKind::Start));
    if (dice.chance(40))
        script.steps.first().faults.clear();
    const int steps = 4 + dice.below(6);
    for (int i = 0; i < steps; ++i) {
        switch (dice.weighted({ 50, 30, 20 })) {
        case 0:
            // As in the widened generator, only pass kinds 0 to 2 are drawn.
            script.steps.append(makePass(dice, PassKind(dice.weighted({ 15, 50, 35 }))));
            break;
        case 1: {
            Step step;
            step.kind = Step::Kind::Change;
            step.change = makeChange(dice);
            script.steps.append(step);
            break;
        }
        default: {
            Step step;
            step.kind = Step::Kind::Action;
            step.action = makeAction(dice);
            script.steps.append(step);
            break;
        }
        }
    }
    if (dice.chance(15)) {
        script.brokenItems = 1 + dice.below(5);
        script.brokenSideBySide = dice.chance(50);
    }
    return script;
}

// Each name array is indexed by int(kind), so its entries must stay in the enum's order and
// number.
const char *name(RequestKind kind)
{
    static const char *const names[] = { "subscription list", "tag list",   "unread counts",
                                         "folder order",      "id listing", "items",
                                         "friends' shares",   "write",      "other",
                                         "sign-in",           "token",      "probe" };
    return names[int(kind)];
}

const char *name(FaultKind kind)
{
    static const char *const names[]
        = { "no reply",        "failure status", "HTML page", "cut",  "empty reply",
            "damaged entries", "held",           "stop",      "quit", "offline" };
    return names[int(kind)];
}

const char *name(PassKind kind)
{
    static const char *const names[] = { "start", "refresh", "full cycle", "window" };
    return names[int(kind)];
}

const char *name(ChangeKind kind)
{
    static const char *const names[] = {
        "items added",       "read elsewhere",
        "starred elsewhere", "tagged elsewhere",
        "subscribed",        "unsubscribed",
        "filed into folder", "filed into new folder",
        "folder renamed",    "folder emptied",
        "folder removed",    "label made a folder",
        "subscribed again",  "filed into the last folder made",
    };
    return names[int(kind)];
}

const char *name(ActionKind kind)
{
    static const char *const names[]
        = { "read",          "star",        "tag",       "mark feed read", "mark folder read",
            "mark tag read", "unsubscribe", "subscribe", "rename folder" };
    return names[int(kind)];
}

const char *name(EntryDamage damage)
{
    static const char *const names[]
        = { "forbidden raw", "forbidden reference", "undefined entity", "cut inside a character" };
    return names[int(damage)];
}

const char *name(Network network)
{
    static const char *const names[] = { "online", "offline", "writes refused" };
    return names[int(network)];
}

// Turns a script into lines: a heading with the seed, a widened mark and the account size when it
// differs from 12 items a feed, a line for broken items if any, then one numbered line a step.
QStringList describe(const Script &script)
{
    const auto changeText = [](const Change &change) {
        return QStringLiteral("service: %1 (%2, %3)")
            .arg(QLatin1String(name(change.kind)))
            .arg(change.a)
            .arg(change.b);
    };
    const auto actionText = [](const Action &action) {
        return QStringLiteral("user: %1 (%2)").arg(QLatin1String(name(action.kind))).arg(action.a);
    };
    // A cut adds its position in permille, and damaged entries their damage, count and first
    // entry, taken as at % 8.
    const auto faultText = [&script](const Fault &fault) {
        QString text = QStringLiteral(" | %1 on %2 #%3")
                           .arg(QLatin1String(name(fault.kind)), QLatin1String(name(fault.on)))
                           .arg(fault.ordinal);
        if (fault.kind == FaultKind::Cut)
            text += QStringLiteral(" at %1 permille").arg(fault.at);
        if (fault.kind == FaultKind::DamagedEntries)
            text += QStringLiteral(" (%1, %2 from entry %3)")
                        .arg(QLatin1String(name(fault.damage)))
                        .arg(fault.entries)
                        .arg(fault.at % 8);
        // Only the widened scripts hold a reply until the next of its kind.
        if (script.wide && fault.kind == FaultKind::Held && fault.at % 2 == 1)
            text += QStringLiteral(" until the next of its kind");
        return text;
    };
    QStringList lines;
    lines.append(QStringLiteral("seed %1%2%3")
                     .arg(script.seed)
                     .arg(script.wide ? QStringLiteral(" (widened)") : QString())
                     .arg(script.itemsPerFeed != 12
                              ? QStringLiteral(", %1 items a feed over %2 days")
                                    .arg(script.itemsPerFeed)
                                    .arg(script.spanDays)
                              : QString()));
    if (script.brokenItems > 0)
        lines.append(
            QStringLiteral("  items broken for good: %1%2")
                .arg(script.brokenItems)
                .arg(script.brokenSideBySide ? QStringLiteral(", side by side") : QString()));
    int index = 0;
    for (const Step &step : script.steps) {
        // Step numbers are right-aligned in two characters.
        QString line = QStringLiteral("  %1 | ").arg(index++, 2);
        switch (step.kind) {
        case Step::Kind::Change:
            line += changeText(*step.change);
            break;
        case Step::Kind::Action:
            line += actionText(*step.action);
            for (const Fault &fault : step.faults)
                line += faultText(fault);
            break;
        case Step::Kind::Network:
            line += QStringLiteral("network: %1").arg(QLatin1String(name(step.network)));
            break;
        case Step::Kind::Pass: {
            line += QStringLiteral("%1%2")
                        .arg(QLatin1String(name(step.pass)))
                        .arg(step.readAhead ? QStringLiteral(", reads ahead")
                                            : QStringLiteral(", one at a time"));
            for (const Fault &fault : step.faults)
                line += faultText(fault);
            // A pass's single change or action is shown as coming at the first request of
            // duringOn; each during entry then shows its own request and ordinal.
            const QString during = QStringLiteral(" | during, at the first %1: ")
                                       .arg(QLatin1String(name(step.duringOn)));
            if (step.change)
                line += during + changeText(*step.change);
            if (step.action)
                line += during + actionText(*step.action);
            for (const During &each : step.during) {
                line += QStringLiteral(" | during, at %1 #%2: ")
                            .arg(QLatin1String(name(each.on)))
                            .arg(each.ordinal);
                line += each.change ? changeText(*each.change) : actionText(*each.action);
            }
            break;
        }
        }
        lines.append(line);
    }
    return lines;
}

// Lists every script one removal smaller: each step but the start pass, taken from the last; each
// fault; each during entry; a pass's single change and action together; and the broken items. Each
// candidate is a full copy of the script with tags left as they were.
QList<Script> smallerScripts(const Script &script)
{
    QList<Script> smaller;
    for (qsizetype i = script.steps.size() - 1; i >= 1; --i) {
        Script fewer = script;
        fewer.steps.removeAt(i);
        smaller.append(fewer);
    }
    for (qsizetype i = 0; i < script.steps.size(); ++i) {
        const Step &step = script.steps.at(i);
        for (qsizetype f = 0; f < step.faults.size(); ++f) {
            Script fewer = script;
            fewer.steps[i].faults.removeAt(f);
            smaller.append(fewer);
        }
        for (qsizetype d = 0; d < step.during.size(); ++d) {
            Script fewer = script;
            fewer.steps[i].during.removeAt(d);
            smaller.append(fewer);
        }
        if (step.kind == Step::Kind::Pass && (step.change || step.action)) {
            Script fewer = script;
            fewer.steps[i].change.reset();
            fewer.steps[i].action.reset();
            smaller.append(fewer);
        }
    }
    if (script.brokenItems > 0) {
        Script fewer = script;
        fewer.brokenItems = 0;
        smaller.append(fewer);
    }
    return smaller;
}

// Adds another tally cell by cell over every fault, request and pass kind.
void FaultTally::add(const FaultTally &other)
{
    for (int f = 0; f < AllFaultKinds; ++f) {
        for (int r = 0; r < AllRequestKinds; ++r)
            byRequest[f][r] += other.byRequest[f][r];
        for (int p = 0; p < PassKinds; ++p)
            byPass[f][p] += other.byPass[f][p];
    }
}

namespace {

// The request kinds a tally shows: the plain generator's pass requests, or
// every kind but `other` in the widened one.
QList<int> requestColumns(bool wide)
{
    QList<int> columns;
    for (int r = 0; r < (wide ? AllRequestKinds : RequestKinds); ++r) {
        if (RequestKind(r) != RequestKind::Other)
            columns.append(r);
    }
    return columns;
}

} // namespace

// Lays out a fixed-width table: a 16-character left-aligned fault name, then one right-aligned
// 10-character count for each request column, its heading cut to 10 characters, and one for each
// pass kind. Plain tallies leave out the faults past FaultKinds and the last pass kind.
QStringList FaultTally::table(bool wide) const
{
    const QList<int> columns = requestColumns(wide);
    const int faults = wide ? AllFaultKinds : FaultKinds;
    const int passes = wide ? PassKinds : PassKinds - 1;
    QStringList lines;
    // A negative field width in arg left-aligns, here padding an empty string to 16 spaces.
    QString head = QStringLiteral("%1").arg(QString(), -16);
    for (const int r : columns)
        head += QStringLiteral(" %1").arg(QLatin1String(name(RequestKind(r))).left(10), 10);
    for (int p = 0; p < passes; ++p)
        head += QStringLiteral(" %1").arg(QLatin1String(name(PassKind(p))), 10);
    lines.append(head);
    for (int f = 0; f < faults; ++f) {
        QString line = QStringLiteral("%1").arg(QLatin1String(name(FaultKind(f))), -16);
        for (const int r : columns)
            line += QStringLiteral(" %1").arg(byRequest[f][r], 10);
        for (int p = 0; p < passes; ++p)
            line += QStringLiteral(" %1").arg(byPass[f][p], 10);
        lines.append(line);
    }
    return lines;
}

// Lists the fault and request or pass pairs that never happened but could: damaged entries cannot
// fall on a request without entries, the same rule the widened generator applies.
QStringList FaultTally::unstruck(bool wide) const
{
    QStringList pairs;
    const int faults = wide ? AllFaultKinds : FaultKinds;
    const int passes = wide ? PassKinds : PassKinds - 1;
    for (int f = 0; f < faults; ++f) {
        for (const int r : requestColumns(wide)) {
            const auto fault = FaultKind(f);
            const auto request = RequestKind(r);
            const bool noEntries = request == RequestKind::Write || request == RequestKind::SignIn
                || request == RequestKind::Token || request == RequestKind::Probe;
            const bool canOccur = !(fault == FaultKind::DamagedEntries && noEntries);
            if (canOccur && byRequest[f][r] == 0)
                pairs.append(QStringLiteral("%1 on %2")
                                 .arg(QLatin1String(name(FaultKind(f))),
                                      QLatin1String(name(RequestKind(r)))));
        }
        for (int p = 0; p < passes; ++p) {
            // The window's own requests meet no stop or quit of their own;
            // an offline spell holds refreshes and the window's requests.
            const auto fault = FaultKind(f);
            const auto pass = PassKind(p);
            const bool canOccur = fault == FaultKind::Offline
                ? pass == PassKind::Refresh || pass == PassKind::Window
                : !(pass == PassKind::Window
                    && (fault == FaultKind::Stop || fault == FaultKind::Quit));
            if (byPass[f][p] == 0 && canOccur)
                pairs.append(
                    QStringLiteral("%1 in a %2")
                        .arg(QLatin1String(name(FaultKind(f))), QLatin1String(name(PassKind(p)))));
        }
    }
    return pairs;
}

} // namespace tavik::test::twin
