#include "tests/sync/TwinScript.h"

#include <random>

namespace tavik::test::twin {

namespace {

class Dice
{
public:
    explicit Dice(quint64 seed)
        : m_engine(seed * 0x9E3779B97F4A7C15ULL + 1)
    { }
    int below(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(m_engine)); }
    bool chance(int percent) { return below(100) < percent; }
    // An index into weights, drawn by weight.
    int weighted(std::initializer_list<int> weights)
    {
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
        return index - 1;
    }

private:
    std::mt19937_64 m_engine;
};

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

Change makeChange(Dice &dice)
{
    return { ChangeKind(dice.below(ChangeKinds)), dice.below(1000), dice.below(1000) };
}

Action makeAction(Dice &dice)
{
    return { ActionKind(dice.below(ActionKinds)), dice.below(1000) };
}

Step makePass(Dice &dice, PassKind kind)
{
    Step step;
    step.kind = Step::Kind::Pass;
    step.pass = kind;
    step.readAhead = dice.chance(60);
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

} // namespace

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

const char *name(RequestKind kind)
{
    static const char *const names[]
        = { "subscription list", "tag list", "unread counts", "folder order", "id listing", "items",
            "friends' shares",   "write",    "other" };
    return names[int(kind)];
}

const char *name(FaultKind kind)
{
    static const char *const names[] = { "no reply",    "failure status",  "HTML page", "cut",
                                         "empty reply", "damaged entries", "held",      "stop" };
    return names[int(kind)];
}

const char *name(PassKind kind)
{
    static const char *const names[] = { "start", "refresh", "full cycle" };
    return names[int(kind)];
}

const char *name(ChangeKind kind)
{
    static const char *const names[] = {
        "items added",    "read elsewhere", "starred elsewhere", "tagged elsewhere",
        "subscribed",     "unsubscribed",   "filed into folder", "filed into new folder",
        "folder renamed", "folder emptied", "folder removed",    "label made a folder",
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
    QStringList lines;
    lines.append(QStringLiteral("seed %1").arg(script.seed));
    if (script.brokenItems > 0)
        lines.append(
            QStringLiteral("  items broken for good: %1%2")
                .arg(script.brokenItems)
                .arg(script.brokenSideBySide ? QStringLiteral(", side by side") : QString()));
    int index = 0;
    for (const Step &step : script.steps) {
        QString line = QStringLiteral("  %1 | ").arg(index++, 2);
        switch (step.kind) {
        case Step::Kind::Change:
            line += changeText(*step.change);
            break;
        case Step::Kind::Action:
            line += actionText(*step.action);
            break;
        case Step::Kind::Pass: {
            line += QStringLiteral("%1%2")
                        .arg(QLatin1String(name(step.pass)))
                        .arg(step.readAhead ? QStringLiteral(", reads ahead")
                                            : QStringLiteral(", one at a time"));
            for (const Fault &fault : step.faults) {
                line += QStringLiteral(" | %1 on %2 #%3")
                            .arg(QLatin1String(name(fault.kind)), QLatin1String(name(fault.on)))
                            .arg(fault.ordinal);
                if (fault.kind == FaultKind::Cut)
                    line += QStringLiteral(" at %1 permille").arg(fault.at);
                if (fault.kind == FaultKind::DamagedEntries)
                    line += QStringLiteral(" (%1, %2 from entry %3)")
                                .arg(QLatin1String(name(fault.damage)))
                                .arg(fault.entries)
                                .arg(fault.at % 8);
            }
            const QString during = QStringLiteral(" | during, at the first %1: ")
                                       .arg(QLatin1String(name(step.duringOn)));
            if (step.change)
                line += during + changeText(*step.change);
            if (step.action)
                line += during + actionText(*step.action);
            break;
        }
        }
        lines.append(line);
    }
    return lines;
}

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

void FaultTally::add(const FaultTally &other)
{
    for (int f = 0; f < FaultKinds; ++f) {
        for (int r = 0; r <= RequestKinds; ++r)
            byRequest[f][r] += other.byRequest[f][r];
        for (int p = 0; p < PassKinds; ++p)
            byPass[f][p] += other.byPass[f][p];
    }
}

QStringList FaultTally::table() const
{
    QStringList lines;
    QString head = QStringLiteral("%1").arg(QString(), -16);
    for (int r = 0; r < RequestKinds; ++r)
        head += QStringLiteral(" %1").arg(QLatin1String(name(RequestKind(r))).left(10), 10);
    for (int p = 0; p < PassKinds; ++p)
        head += QStringLiteral(" %1").arg(QLatin1String(name(PassKind(p))), 10);
    lines.append(head);
    for (int f = 0; f < FaultKinds; ++f) {
        QString line = QStringLiteral("%1").arg(QLatin1String(name(FaultKind(f))), -16);
        for (int r = 0; r < RequestKinds; ++r)
            line += QStringLiteral(" %1").arg(byRequest[f][r], 10);
        for (int p = 0; p < PassKinds; ++p)
            line += QStringLiteral(" %1").arg(byPass[f][p], 10);
        lines.append(line);
    }
    return lines;
}

QStringList FaultTally::unstruck() const
{
    QStringList pairs;
    for (int f = 0; f < FaultKinds; ++f) {
        for (int r = 0; r < RequestKinds; ++r) {
            const bool canOccur = !(FaultKind(f) == FaultKind::DamagedEntries
                                    && RequestKind(r) == RequestKind::Write);
            if (canOccur && byRequest[f][r] == 0)
                pairs.append(QStringLiteral("%1 on %2")
                                 .arg(QLatin1String(name(FaultKind(f))),
                                      QLatin1String(name(RequestKind(r)))));
        }
        for (int p = 0; p < PassKinds; ++p) {
            if (byPass[f][p] == 0)
                pairs.append(
                    QStringLiteral("%1 in a %2")
                        .arg(QLatin1String(name(FaultKind(f))), QLatin1String(name(PassKind(p)))));
        }
    }
    return pairs;
}

} // namespace tavik::test::twin
