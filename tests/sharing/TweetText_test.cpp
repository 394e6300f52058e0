/*
 * Pins the text rules of TweetText. composeText fits a title and a short link within 140 UTF-16
 * units. allowsEdit and allowsChange judge an edit against that limit. withLink and withoutLink
 * handle the link for the check box. Sizes are QString units, so a character outside the basic
 * plane counts two, and the tests check that cuts drop such a pair whole rather than split it.
 */
#include "sharing/twitter/TweetText.h"

#include <QList>
#include <gtest/gtest.h>

namespace tavik::test {
namespace {

// Used where a cut at the limit would fall between its two units.
const QString Emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two units

TEST(TweetText, composeCutsToFitTheLink)
{
    struct Case
    {
        const char *name;
        QString text;
        QString link;
        QString expected;
    };
    const QString link20(20, 'L');
    // The link and its two blanks take 22 units, so a cut title keeps 140 - 22 - 3 = 115 units
    // plus "...". Cutting starts once title and link pass 137: 117 + 20 = 137 is kept, while 118 +
    // 20 = 138 is cut even though 118 + 2 + 20 = 140 would fit.
    const QList<Case> cases = {
        { "200-unit title, 20-unit link", QString(200, 't'), link20,
          QString(115, 't') + "...  " + link20 },
        { "137 together not cut", QString(117, 't'), link20, QString(117, 't') + "  " + link20 },
        { "138 together cut", QString(118, 't'), link20, QString(115, 't') + "...  " + link20 },
        { "no shortener: title and two blanks", "Title", "", "Title  " },
        { "no shortener, long title still cut", QString(138, 't'), "",
          QString(135, 't') + "...  " },
        { "null text", QString(), "http://s/1", "  http://s/1" },
        { "150-unit link: nothing of the text, the link cut at the limit", "text",
          QString(150, 'L'), "...  " + QString(135, 'L') },
        { "136-unit link: one unit past the limit", "text", QString(136, 'L'),
          "...  " + QString(135, 'L') },
        { "cut through a surrogate pair takes one unit less",
          QString(114, 't') + Emoji + QString(30, 'u'), link20,
          QString(114, 't') + "...  " + link20 },
    };
    // Without a link, 138 units are cut to 135 plus "...  ". A link of 136 units or more takes the
    // whole space and is cut to 135 after "...  ". Where unit 115 would split the emoji, the title
    // stops at 114.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString composed = TweetText::composeText(c.text, c.link);
        EXPECT_EQ(composed, c.expected);
        // Every composed text stays within 140 units.
        EXPECT_LE(composed.size(), 140);
    }
    // A 200-unit title lands exactly on 140.
    EXPECT_EQ(TweetText::composeText(QString(200, 't'), link20).size(), 140);
}

// The replaced range is not subtracted: what a one-for-one replacement
// does at the limit is pinned where the editor applies the rule.
TEST(TweetText, editRuleCountsOnlyWhatIsInserted)
{
    // Allowed when length plus inserted is at most 140, or when nothing is inserted: 139 + 2 = 141
    // is refused, 100 + 40 = 140 passes, and a deletion at 140 passes.
    const struct
    {
        const char *name;
        qsizetype length;
        qsizetype inserted;
        bool allowed;
    } cases[] = {
        { "typing up to the limit", 139, 1, true },
        { "typing at the limit", 140, 1, false },
        { "a surrogate pair one unit before it", 139, 2, false },
        { "deleting at the limit", 140, 0, true },
        { "a paste that ends on it", 100, 40, true },
        { "a paste past it", 100, 41, false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(TweetText::allowsEdit(c.length, c.inserted), c.allowed) << c.name;
}

// Known only by the text before and after it, an edit counts the units it
// adds: what it moves or puts back unchanged is not new, what it removes is
// not subtracted, and deleting always works.
TEST(TweetText, changeRuleCountsTheUnitsAnEditAdds)
{
    // 140 units ending in 'z', so a change to the last unit shows.
    const QString full = QString(139, 'a') + 'z';
    const QString hundred = QStringLiteral("0123456789").repeated(10);
    // Cuts count units at from and reinserts them at to in the shortened text.
    const auto moved = [](QString text, qsizetype from, qsizetype count, qsizetype to) {
        const QString part = text.mid(from, count);
        text.remove(from, count);
        return text.insert(to, part);
    };
    // A one-for-one replacement at 140 adds one unit and is refused, while an edit that leaves the
    // text unchanged adds none. A megabyte pasted into empty text is far past the limit.
    const struct
    {
        const char *name;
        QString before;
        QString after;
        bool allowed;
    } cases[] = {
        { "typing up to the limit", QString(139, 'a'), full, true },
        { "typing at the limit", full, full + 'b', false },
        { "typing inside at the limit", full, full.left(70) + 'b' + full.mid(70), false },
        { "a one-for-one replacement at the limit", full, QString(139, 'a') + 'b', false },
        { "a replacement that puts back what it took", full, full, true },
        { "deleting at the limit", full, QString(139, 'a'), true },
        { "deleting from a text past the limit", QString(300, 'a'), QString(299, 'a'), true },
        { "typing into a text past the limit", QString(300, 'a'), QString(299, 'a') + 'b', false },
        { "a word moved far below the limit", hundred, moved(hundred, 3, 5, 70), true },
        { "a word moved at the limit", full, moved(full, 136, 4, 10), false },
        { "a paste that ends on the limit", hundred, hundred + QString(40, 'p'), true },
        { "a paste past it", hundred, hundred + QString(41, 'p'), false },
        { "a megabyte pasted", QString(), QString(1 << 20, 'p'), false },
        { "a surrogate pair one unit before it", QString(139, 'a'), QString(139, 'a') + Emoji,
          false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(TweetText::allowsChange(c.before, c.after), c.allowed) << c.name;
}

TEST(TweetText, checkBoxRemovesAndAppendsTheLink)
{
    const QString link = QStringLiteral("http://s.example/Ab");
    // Every occurrence is removed whatever the case of its letters, and the spaces around it stay.
    EXPECT_EQ(TweetText::withoutLink("see " + link + " and HTTP://S.EXAMPLE/AB", link),
              QStringLiteral("see  and "));
    // A null link leaves the text unchanged.
    EXPECT_EQ(TweetText::withoutLink("keep me", QString()), QStringLiteral("keep me"));
    EXPECT_EQ(TweetText::withLink("short", link), "short " + link);
    const QString long_(140, 'x');
    // The link is 19 units, so a full text is cut to 139 - 19 = 120 units, and the blank and link
    // end on 140.
    const QString on = TweetText::withLink(long_, link);
    EXPECT_EQ(on, QString(139 - link.size(), 'x') + ' ' + link);
    EXPECT_EQ(on.size(), 140);
    // Cutting to 120 would keep only the first unit of the emoji at 119 and 120, so the text stops
    // at 119.
    EXPECT_EQ(TweetText::withLink(QString(119, 'x') + Emoji + QString(20, 'y'), link),
              QString(119, 'x') + ' ' + link);
    // A 150-unit link leaves no room for the text and is itself cut to 139 after the blank.
    EXPECT_EQ(TweetText::withLink("text", QString(150, 'L')), ' ' + QString(139, 'L'));
}

} // namespace
} // namespace tavik::test
