/*
 * Runs the regex helpers against tables of cases, with each row's behaviour or pattern passed to
 * SCOPED_TRACE so a failure names its row. The rows cover lists of one capture per match, the
 * groups of the first match against those of every match, replacement templates that use $n and
 * backslash quoting, ranges and offsets counted in UTF-16 units over text outside the BMP, and how
 * options and capture counts reach the engine.
 */
#include "support/regex/RegexOperations.h"

#include <gtest/gtest.h>

using namespace tavik;

namespace {

// U+1F600, two UTF-16 units.
const QString Smiley = QString::fromUtf16(u"\U0001F600");

// capture picks the group collected from each match, where 0 is the whole match.
struct ComponentsCase
{
    const char *behaviour;
    QString subject;
    QString pattern;
    int capture;
    QStringList expected;
};

TEST(RegexComponents, collectOneEntryPerMatch)
{
    // In "abc", x* matches empty at offsets 0, 1, 2 and 3, giving four entries, so each empty
    // match moves the search on by one. In "xxa" the matches are "xx", then empty at 2 and at 3.
    // With the smiley, the four empty matches show that a surrogate pair is stepped over as one
    // position.
    const ComponentsCase cases[] = {
        { "no match", "abc", "x(y)", 1, {} },
        { "every image source",
          R"(<img src="a.png"><p>text</p><img src="b.png">)",
          R"re(src="([^"]*)")re",
          1,
          { "a.png", "b.png" } },
        { "group that took no part", "ab", "(a)|(b)", 2, { "", "b" } },
        { "empty matches advance", "abc", "x*", 0, { "", "", "", "" } },
        { "empty match after a real one", "xxa", "x*", 0, { "xx", "", "" } },
        { "empty matches step over code points", "a" + Smiley + "b", "x*", 0, { "", "", "", "" } },
    };
    for (const ComponentsCase &c : cases) {
        SCOPED_TRACE(c.behaviour);
        EXPECT_EQ(componentsMatchedByRegex(c.subject, c.pattern, c.capture), c.expected);
        // The per-match group lists must have one entry for each match that
        // componentsMatchedByRegex collects.
        EXPECT_EQ(arrayOfCaptureComponentsMatchedByRegex(c.subject, c.pattern).size(),
                  c.expected.size());
    }
}

TEST(RegexComponents, captureComponentsTakeTheFirstMatchOnly)
{
    // The "(x)?y" row shows that a group which took no part yields an empty string, and the last
    // row shows that no match yields an empty list.
    const struct
    {
        QString subject;
        QString pattern;
        QStringList expected;
    } cases[] = {
        { "a=1 b=2", R"((\w)=(\d))", { "a=1", "a", "1" } },
        { "y", "(x)?y", { "y", "" } },
        { R"(<link rel="icon" href="/i.ico">)",
          R"re(<link[^>]*rel="(shortcut )?icon"[^>]*href="([^"]*)")re",
          { R"(<link rel="icon" href="/i.ico")", "", "/i.ico" } },
        { "abc", "z(.)", {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern.toStdString());
        EXPECT_EQ(captureComponentsMatchedByRegex(c.subject, c.pattern), c.expected);
    }
}

TEST(RegexComponents, arrayOfCaptureComponentsKeepsEveryGroupOfEveryMatch)
{
    const QList<QStringList> expected { { "a=1", "a", "1" }, { "b=", "b", "" } };
    // In the second match, "b=", group 2 took no part, so it appears as "".
    EXPECT_EQ(arrayOfCaptureComponentsMatchedByRegex("a=1 b=", R"((\w)=(\d)?)"), expected);
}

TEST(RegexReplace, expandsTemplatesByIcuRules)
{
    // With 200 matches each replaced by these 64 characters, the result is 12,800 characters long.
    const QString longReplacement(64, QLatin1Char('r'));
    const struct
    {
        const char *behaviour;
        QString subject;
        QString pattern;
        QString replacement;
        QString expected;
        // The number of replacements made, which the in-place form returns.
        quint64 count;
    } cases[] = {
        { "no match leaves the text", "abc", "x", "y", "abc", 0 },
        { "groups by number", "a=1 b=2", R"((\w)=(\d))", "$2=$1", "1=a 2=b", 2 },
        { "backslash quotes a dollar", "a=1", R"((\w)=(\d))", R"(\$1)", "$1", 1 },
        { "backslash quotes a backslash", "a", "a", R"(\\)", R"(\)", 1 },
        { "group that took no part", "b", "(a)?b", "[$1]", "[]", 1 },
        { "one replacement per empty match", "abc", "x*", "-", "-a-b-c-", 4 },
        { "bare links become anchors", " see http://x.org/a now",
          R"(([^">])http([s]?):\/\/([^\ \(\)$]*))", R"($1<a href="http$2://$3">http$2://$3</a>)",
          R"( see <a href="http://x.org/a">http://x.org/a</a> now)", 1 },
        { "result larger than the first buffer", QString(200, QLatin1Char('a')), "a",
          longReplacement, longReplacement.repeated(200), 200 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.behaviour);
        // replaceOccurrencesOfRegex edits its argument, so it works on a copy, and the copying
        // form is checked against the untouched c.subject.
        QString subject = c.subject;
        EXPECT_EQ(replaceOccurrencesOfRegex(subject, c.pattern, c.replacement), c.count);
        EXPECT_EQ(subject, c.expected);
        EXPECT_EQ(stringByReplacingOccurrencesOfRegex(c.subject, c.pattern, c.replacement),
                  c.expected);
    }
}

TEST(RegexRanges, countUtf16UnitsOfNonBmpText)
{
    // Smiley at 0-1, "a" at 2, Smiley at 3-4, "b" at 5.
    const QString subject = Smiley + "a" + Smiley + "b";
    EXPECT_EQ(rangeOfRegex(subject, "b"), (RegexRange { 5, 1 }));
    // The range {3, 3} spans units 3 to 5, the second smiley and "b", so the first [ab] found is
    // "b" at 5.
    EXPECT_EQ(rangeOfRegex(subject, "[ab]", RegexRange { 3, 3 }), (RegexRange { 5, 1 }));
    // The last argument selects group 1, which took no part, so the result is notFound.
    EXPECT_EQ(rangeOfRegex(subject, "(z)?b", 1), RegexRange::notFound());
    // The range {2, 3} holds "a" and the whole second smiley, so "." matches the pair as one
    // character.
    EXPECT_EQ(componentsMatchedByRegex(subject, ".", RegexRange { 2, 3 }),
              QStringList({ "a", Smiley }));
    EXPECT_EQ(stringByMatching(subject, "(.)b", 1), Smiley);
    EXPECT_TRUE(stringByMatching(subject, "c").isNull());
    // The split at "a" and at "b" leaves each smiley, plus the empty piece after the final "b".
    EXPECT_EQ(componentsSeparatedByRegex(subject, "[ab]"), QStringList({ Smiley, Smiley, "" }));

    QString replaced = subject;
    // The range {0, 3} holds the first smiley and "a" only, so the "b" at 5 is left as it was.
    EXPECT_EQ(replaceOccurrencesOfRegex(replaced, "[ab]", "-", RegexRange { 0, 3 }), 1u);
    EXPECT_EQ(replaced, Smiley + "-" + Smiley + "b");
}

TEST(RegexRanges, wholeStringRangeMeansNotGiven)
{
    const QString subject = "one two";
    // Passing the wholeString range, capture 0 and a null error gives the same result as passing
    // nothing.
    EXPECT_EQ(componentsMatchedByRegex(subject, R"(\w+)", RegexNoOptions, RegexRange::wholeString(),
                                       0, nullptr),
              QStringList({ "one", "two" }));
    EXPECT_TRUE(isMatchedByRegex(subject, "two$"));
    EXPECT_FALSE(isMatchedByRegex(subject, "one$"));
    // A region bounds anchors like the ends of the text.
    EXPECT_TRUE(isMatchedByRegex(subject, "one$", RegexRange { 0, 3 }));
}

TEST(RegexOptionsAndCounts, optionsReachTheEngine)
{
    EXPECT_TRUE(isMatchedByRegex("ABC", "abc", RegexCaseless, RegexRange::wholeString(), nullptr));
    EXPECT_FALSE(isMatchedByRegex("ABC", "abc"));
    // The non-capturing group (?:b) is not counted.
    EXPECT_EQ(captureCount("(a)(?:b)(c)"), 2);
    EXPECT_EQ(captureCountForRegex("x"), 0);
    EXPECT_TRUE(isRegexValid("a+"));
}

} // namespace
