#include "data/records/TagFlattening.h"

#include <QHash>
#include <QRandomGenerator>
#include <algorithm>
#include <limits>
#include <numeric>
#include <span>
#include <utility>
#include <vector>

namespace tavik {

namespace {

// Arithmetic modulo the Mersenne prime 2^61 - 1.
constexpr quint64 kModulus = (quint64(1) << 61) - 1;

quint64 mulMod(quint64 a, quint64 b)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    const quint64 folded = quint64(product & kModulus) + quint64(product >> 61);
    return folded >= kModulus ? folded - kModulus : folded;
}

quint64 addMod(quint64 a, quint64 b)
{
    const quint64 sum = a + b;
    return sum >= kModulus ? sum - kModulus : sum;
}

quint64 subMod(quint64 a, quint64 b)
{
    return a >= b ? a - b : a + kModulus - b;
}

// Hashes of prefixes of a sequence of UTF-16 units, so that any piece's hash
// is two look-ups away.
class PrefixHashes
{
public:
    PrefixHashes(quint64 base, const std::vector<quint64> &powers, qsizetype capacity)
        : m_base(base)
        , m_powers(powers)
    {
        m_prefix.reserve(std::size_t(capacity) + 1);
        m_prefix.push_back(0);
    }

    void append(char16_t unit)
    {
        m_prefix.push_back(addMod(mulMod(m_prefix.back(), m_base), unit));
    }
    void truncate(qsizetype size) { m_prefix.resize(std::size_t(size) + 1); }
    qsizetype size() const { return qsizetype(m_prefix.size()) - 1; }

    // The hash of units [from, to).
    quint64 hash(qsizetype from, qsizetype to) const
    {
        return subMod(m_prefix[std::size_t(to)],
                      mulMod(m_prefix[std::size_t(from)], m_powers[std::size_t(to - from)]));
    }

private:
    quint64 m_base;
    const std::vector<quint64> &m_powers;
    std::vector<quint64> m_prefix;
};

constexpr int kNever = std::numeric_limits<int>::max();

struct TagKey
{
    quint64 hash;
    qsizetype length;
    bool operator==(const TagKey &) const = default;
};

size_t qHash(const TagKey &key, size_t seed = 0)
{
    return ::qHash(key.hash ^ quint64(key.length), seed);
}

class Flattener
{
public:
    explicit Flattener(const QString &text)
        : m_text(text)
        , m_base(QRandomGenerator::global()->bounded(quint64(1) << 40, kModulus - 1))
        , m_original(m_base, m_powers, text.size())
        // Each blank of the merged text stands for a tag of two units or more.
        , m_merged(m_base, m_powers, text.size())
    {
        for (QChar c : text)
            m_original.append(c.unicode());
        collectTags();
        // Only pieces as long as a tag at most are ever hashed.
        m_powers.resize(std::size_t(m_longestTag) + 1);
        m_powers[0] = 1;
        for (std::size_t i = 1; i < m_powers.size(); ++i)
            m_powers[i] = mulMod(m_powers[i - 1], m_base);
        indexTags();
    }

    QString result()
    {
        qsizetype segmentStart = 0;
        for (qsizetype at = m_text.indexOf(QLatin1Char('>')); at >= 0;
             at = m_text.indexOf(QLatin1Char('>'), at + 1)) {
            followClose(segmentStart, at);
            segmentStart = at + 1;
        }
        if (m_cuts.empty())
            return m_text;
        QString flat;
        flat.reserve(m_text.size());
        qsizetype copied = 0;
        for (const auto &[from, to] : m_cuts) {
            flat.append(QStringView(m_text).mid(copied, from - copied));
            flat.append(QLatin1Char(' '));
            copied = to;
        }
        flat.append(QStringView(m_text).mid(copied));
        return flat;
    }

private:
    // A place where a tag that ends the current text may begin: a "<" of the
    // segment itself (merged == false, `at` in the text) or one left over in
    // the merged text before it (`at` in the merged text).
    struct Candidate
    {
        int step = kNever;
        qsizetype at = -1;
        bool merged = false;
    };

    struct Open
    {
        qsizetype mergedAt;
        qsizetype textAt;
    };

    // A ">" that has disappeared, with the step that took it and where its
    // stretch of the merged text begins.
    struct Removed
    {
        int step;
        qsizetype mergedStart;
    };

    void collectTags()
    {
        qsizetype at = 0;
        while (true) {
            const qsizetype open = m_text.indexOf(QLatin1Char('<'), at);
            if (open < 0)
                break;
            const qsizetype close = m_text.indexOf(QLatin1Char('>'), open);
            if (close < 0)
                break;
            m_tagRanges.emplace_back(open, close + 1);
            m_longestTag = std::max(m_longestTag, close + 1 - open);
            at = close;
        }
    }

    void indexTags()
    {
        // One group per distinct tag, its steps in order in one flat array: a
        // list of its own per tag would spread the index of a long title of
        // distinct tags over the heap, and every look-up would miss the cache.
        std::vector<int> groupOfTag;
        groupOfTag.reserve(m_tagRanges.size());
        m_groupOf.reserve(qsizetype(m_tagRanges.size()));
        for (const auto &[from, to] : m_tagRanges) {
            const TagKey key { m_original.hash(from, to), to - from };
            auto found = m_groupOf.constFind(key);
            if (found == m_groupOf.cend())
                found = m_groupOf.insert(key, int(m_groupOf.size()));
            groupOfTag.push_back(found.value());
        }
        m_tagRanges = {};
        m_groupStart.assign(std::size_t(m_groupOf.size()) + 1, 0);
        for (const int group : groupOfTag)
            ++m_groupStart[std::size_t(group) + 1];
        std::partial_sum(m_groupStart.begin(), m_groupStart.end(), m_groupStart.begin());
        std::vector<int> next(m_groupStart.begin(), m_groupStart.end() - 1);
        m_groupSteps.resize(groupOfTag.size());
        for (std::size_t tag = 0; tag < groupOfTag.size(); ++tag)
            m_groupSteps[std::size_t(next[std::size_t(groupOfTag[tag])]++)] = int(tag) + 1;
    }

    // The steps that replace the tag with this text, in order; empty when
    // no tag has it.
    std::span<const int> stepsOf(quint64 hash, qsizetype length) const
    {
        if (length > m_longestTag)
            return {};
        const auto found = m_groupOf.constFind({ hash, length });
        if (found == m_groupOf.cend())
            return {};
        const std::size_t group = std::size_t(found.value());
        return { m_groupSteps.data() + m_groupStart[group],
                 m_groupSteps.data() + m_groupStart[group + 1] };
    }

    // The ">" at `close`, whose own stretch of text begins at `segmentStart`.
    void followClose(qsizetype segmentStart, qsizetype close)
    {
        const qsizetype segmentLength = close + 1 - segmentStart;
        // A tag reaching back past the segment is longer than it.
        const bool reachesBack = segmentLength < m_longestTag;
        const quint64 segmentHash = reachesBack ? m_original.hash(segmentStart, close + 1) : 0;

        // Tags inside the segment: the segment ends with them from the start.
        Candidate best;
        for (qsizetype at = segmentStart; at < close; ++at) {
            if (m_text[at] != QLatin1Char('<') || close + 1 - at > m_longestTag)
                continue;
            const auto steps = stepsOf(m_original.hash(at, close + 1), close + 1 - at);
            if (!steps.empty() && steps.front() < best.step)
                best = { steps.front(), at, false };
        }

        // Each removed ">" on the stack that went before `best` merged its
        // stretch into this segment from its step on, bringing "<"s from
        // which a later tag may end this segment.
        const qsizetype mergedEnd = m_merged.size();
        std::size_t openCursor = m_opens.size();
        bool outOfReach = !reachesBack;
        qsizetype regionStart = mergedEnd;
        while (!m_removed.empty() && best.step > m_removed.back().step) {
            const Removed removed = m_removed.back();
            m_removed.pop_back();
            regionStart = removed.mergedStart;
            while (!outOfReach && openCursor > 0
                   && m_opens[openCursor - 1].mergedAt >= removed.mergedStart) {
                const Open &open = m_opens[--openCursor];
                const qsizetype length = mergedEnd - open.mergedAt + segmentLength;
                if (length > m_longestTag) {
                    outOfReach = true;
                    break;
                }
                const quint64 hash = addMod(mulMod(m_merged.hash(open.mergedAt, mergedEnd),
                                                   m_powers[std::size_t(segmentLength)]),
                                            segmentHash);
                const auto steps = stepsOf(hash, length);
                const auto later = std::upper_bound(steps.begin(), steps.end(), removed.step);
                if (later != steps.end() && *later < best.step)
                    best = { *later, open.mergedAt, true };
            }
        }

        if (best.step == kNever) {
            // This ">" stays: nothing after it can reach back past it.
            m_removed.clear();
            m_opens.clear();
            m_merged.truncate(0);
            return;
        }

        qsizetype cutFrom;
        if (best.merged) {
            cutFrom = std::lower_bound(m_opens.begin(), m_opens.end(), best.at,
                                       [](const Open &o, qsizetype at) { return o.mergedAt < at; })
                          ->textAt;
            m_merged.truncate(best.at);
            while (!m_opens.empty() && m_opens.back().mergedAt >= best.at)
                m_opens.pop_back();
        } else {
            cutFrom = best.at;
            for (qsizetype at = segmentStart; at < best.at; ++at) {
                if (m_text[at] == QLatin1Char('<'))
                    m_opens.push_back({ m_merged.size(), at });
                m_merged.append(m_text[at].unicode());
            }
        }
        m_merged.append(u' ');
        // The new cut covers the earlier ones it reaches back over.
        while (!m_cuts.empty() && m_cuts.back().second > cutFrom)
            m_cuts.pop_back();
        m_cuts.emplace_back(cutFrom, close + 1);
        m_removed.push_back({ best.step, regionStart });
    }

    const QString &m_text;
    quint64 m_base;
    std::vector<quint64> m_powers;
    PrefixHashes m_original;
    // The text as the steps leave it, from the last ">" that stays: the
    // removed ">"s' stretches one after the other.
    PrefixHashes m_merged;
    std::vector<Open> m_opens; // the "<"s of the merged text, in order
    std::vector<Removed> m_removed;
    QHash<TagKey, int> m_groupOf; // tag text to its group
    std::vector<int> m_groupStart; // group g's steps: [m_groupStart[g], m_groupStart[g + 1])
    std::vector<int> m_groupSteps;
    qsizetype m_longestTag = 0;
    std::vector<std::pair<qsizetype, qsizetype>> m_tagRanges; // until they are indexed
    std::vector<std::pair<qsizetype, qsizetype>> m_cuts; // text ranges now one blank each
};

} // namespace

QString flattenTagsInOnePass(const QString &text)
{
    if (text.isNull() || !text.contains(QLatin1Char('<')))
        return text;
    return Flattener(text).result();
}

} // namespace tavik
