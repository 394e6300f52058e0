/*
 * Checks that the cached regex operations give the same answers whatever the cache does. The cases
 * are two patterns that slotIndex maps to one slot, used in turn so each evicts the other; a
 * clearStringCache partway through; and eight threads sharing the cache. Answers are compared with
 * values worked out from the subject, or computed single-threaded first.
 */
#include "support/regex/RegexCache.h"
#include "support/regex/RegexOperations.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace tavik;

namespace {

QString keyPattern(int key)
{
    // keyPattern(7) is "id7=(\d+)". In the keyed subject it matches only "id7=107", since "id70="
    // and the like have a digit before the "=".
    return QStringLiteral("id%1=(\\d+)").arg(key);
}

// "id0=100 id1=101 ...": keyPattern(k) finds exactly one value, 100 + k.
QString keyedSubject()
{
    QStringList pairs;
    for (int key = 0; key < 200; ++key)
        pairs.append(QStringLiteral("id%1=%2").arg(key).arg(100 + key));
    return pairs.join(QLatin1Char(' '));
}

std::pair<int, int> collidingKeys()
{
    // Searches pairs of the 200 key patterns for two that share a slot. (-1, -1) means none did,
    // which the tests' ASSERT_GE turns into a failure.
    for (int first = 0; first < 200; ++first)
        for (int second = first + 1; second < 200; ++second)
            if (RegexCache::slotIndex(keyPattern(first))
                == RegexCache::slotIndex(keyPattern(second)))
                return { first, second };
    return { -1, -1 };
}

TEST(RegexCache, patternsSharingASlotAnswerAlternately)
{
    const auto [first, second] = collidingKeys();
    ASSERT_GE(first, 0);
    const QString subject = keyedSubject();
    for (int round = 0; round < 4; ++round) {
        EXPECT_EQ(componentsMatchedByRegex(subject, keyPattern(first), 1),
                  QStringList { QString::number(100 + first) });
        EXPECT_EQ(captureComponentsMatchedByRegex(subject, keyPattern(second)).value(1),
                  QString::number(100 + second));
        // Clearing after round 2 makes round 3 compile both patterns afresh, and the answers must
        // not change.
        if (round == 2)
            clearStringCache();
    }
}

TEST(RegexCache, manyThreadsGetTheSingleThreadedAnswers)
{
    const auto [first, second] = collidingKeys();
    ASSERT_GE(first, 0);
    const QString subject = keyedSubject();
    QStringList patterns { keyPattern(first), keyPattern(second), R"(id(\d)5=(\d+))",
                           R"(id1(\d+)=)" };
    for (int key = 0; key < 40; ++key) // more patterns than slots, so slots keep turning over
        patterns.append(keyPattern(key * 3));

    struct Answer
    {
        QStringList components;
        QStringList captures;
        QString replaced;
    };
    auto answer = [&](const QString &pattern) {
        Answer a { componentsMatchedByRegex(subject, pattern, 1),
                   captureComponentsMatchedByRegex(subject, pattern), subject };
        // Each match becomes its first capture in angle brackets, so the replaced subject differs
        // from pattern to pattern.
        replaceOccurrencesOfRegex(a.replaced, pattern, "<$1>");
        return a;
    };
    QList<Answer> expected;
    for (const QString &pattern : patterns)
        expected.append(answer(pattern));

    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 150; ++i) {
                // Half the threads stay on the colliding pair, the rest wander.
                const int index = t % 2 == 0 ? i % 2 : (i * 7 + t) % patterns.size();
                const Answer got = answer(patterns[index]);
                const Answer &want = expected[index];
                if (got.components != want.components || got.captures != want.captures
                    || got.replaced != want.replaced)
                    ++wrong;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
