/*
 * Table-driven checks of rule helpers that need no window: badge text and pill geometry, article
 * row heights, sidebar width fallback, folder key rewriting and rename notices, drop validation,
 * registered defaults, and the stored archive check. Each case feeds fixed inputs and compares the
 * result. The defaults test is the only one that writes a file, in the temp directory, and it
 * removes that file at its end.
 */
#include "app/core/RegisteredDefaults.h"
#include "app/core/SidebarBadgeLayout.h"
#include "app/core/SidebarDropRules.h"
#include "app/core/SidebarEditRules.h"
#include "app/core/StoredDataCheck.h"
#include "app/core/WindowLayoutRules.h"
#include "platform/KeyedArchiver.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

namespace tavik {
namespace {

// Only exactly 1000 gets the "+" mark; 999 and 1001 are both printed plain.
TEST(SidebarBadge, textMarksTheServiceCeilingOnly)
{
    EXPECT_EQ(SidebarBadgeLayout::badgeText(999), QStringLiteral("999"));
    EXPECT_EQ(SidebarBadgeLayout::badgeText(1000), QStringLiteral("1000+"));
    EXPECT_EQ(SidebarBadgeLayout::badgeText(1001), QStringLiteral("1001"));
}

TEST(SidebarBadge, narrowRowsDrawNoBadge)
{
    // A width of 60.0 hides the badge and 60.5 shows it, so the width must be above 60. A false
    // first argument, or a true third argument, hides the badge at any width.
    EXPECT_FALSE(SidebarBadgeLayout::shows(true, 60.0));
    EXPECT_TRUE(SidebarBadgeLayout::shows(true, 60.5));
    EXPECT_FALSE(SidebarBadgeLayout::shows(false, 200.0));
    EXPECT_FALSE(SidebarBadgeLayout::shows(true, 200.0, true));
}

TEST(SidebarBadge, pillGeometry)
{
    struct Case
    {
        qreal textWidth;
        qreal pillLeft;
        qreal pillWidth;
        qreal room;
    };
    // Row (10, 20) 200 x 20; text height 10 centres the pill at y 25.
    const Case cases[] = {
        { 7.0, 10 + 200 - 5 - 20, 20.0, 26.0 }, // one digit: fixed pill
        { 8.0, 10 + 200 - 5 - 14, 14.0, 20.0 }, // grows with the text
        { 30.0, 10 + 200 - 5 - 36, 36.0, 42.0 },
    };
    // The pill's right edge is 210 - 5 = 205, the row's right edge less the first argument. So x
    // is 205 minus the width, for example 205 - 36 = 169. Width 7 gets the fixed 20, while 8 and
    // 30 get text width plus 6 (14 and 36). The room is always pill width plus 6 (26, 20, 42).
    for (const Case &c : cases) {
        const SidebarBadgeLayout badge
            = SidebarBadgeLayout::layout(5, QRectF(10, 20, 200, 20), c.textWidth, 10.0, false);
        EXPECT_DOUBLE_EQ(badge.pill.x(), c.pillLeft) << c.textWidth;
        EXPECT_DOUBLE_EQ(badge.pill.width(), c.pillWidth) << c.textWidth;
        EXPECT_DOUBLE_EQ(badge.pill.height(), 14.0);
        EXPECT_DOUBLE_EQ(badge.pill.y(), 25.0);
        EXPECT_DOUBLE_EQ(badge.room, c.room) << c.textWidth;
    }
    // The last argument alone chooses between the Selected and Normal colours.
    EXPECT_EQ(SidebarBadgeLayout::layout(5, QRectF(0, 0, 100, 20), 7, 10, true).colours,
              SidebarBadgeLayout::Colours::Selected);
    EXPECT_EQ(SidebarBadgeLayout::layout(5, QRectF(0, 0, 100, 20), 7, 10, false).colours,
              SidebarBadgeLayout::Colours::Normal);
}

TEST(WindowLayout, articleRowHeights)
{
    // In these four cases, 32 comes only when the second argument is true together with the third
    // or the fourth; every other combination gives 17.
    EXPECT_FLOAT_EQ(WindowLayoutRules::articleRowHeight(14, false, true, true), 17);
    EXPECT_FLOAT_EQ(WindowLayoutRules::articleRowHeight(14, true, false, false), 17);
    EXPECT_FLOAT_EQ(WindowLayoutRules::articleRowHeight(14, true, true, false), 32);
    EXPECT_FLOAT_EQ(WindowLayoutRules::articleRowHeight(14, true, false, true), 32);
}

TEST(WindowLayout, sidebarWidthFallsBackForZeroNegativeAndNonsense)
{
    // Zero, negative and NaN widths all fall back to 240, while a positive 312.4 is converted to
    // 312.
    EXPECT_EQ(WindowLayoutRules::sidebarWidth(0), 240);
    EXPECT_EQ(WindowLayoutRules::sidebarWidth(-15), 240);
    EXPECT_EQ(WindowLayoutRules::sidebarWidth(std::numeric_limits<double>::quiet_NaN()), 240);
    EXPECT_EQ(WindowLayoutRules::sidebarWidth(312.4), 312);
}

// The new key is the label prefix and the new name, whatever text the old
// and new names share with the prefix or with each other.
TEST(SidebarEdit, folderKeyRewrite)
{
    struct Case
    {
        const char *key;
        const char *newName;
        const char *expected;
    };
    const Case cases[] = {
        { "user/-/label/Tech", "News", "user/-/label/News" },
        // The name also spells an earlier part of the key: only the name changes.
        { "user/-/label/user", "people", "user/-/label/people" },
        { "user/12345/label/user", "X", "user/12345/label/X" },
        { "user/12345/label/label", "X", "user/12345/label/X" },
        { "user/-/label/a", "b", "user/-/label/b" },
        // One- and two-letter names that occur inside "label".
        { "user/12345/label/e", "X", "user/12345/label/X" },
        { "user/12345/label/l", "X", "user/12345/label/X" },
        { "user/12345/label/el", "X", "user/12345/label/X" },
        { "user/12345/label/Tech", "e", "user/12345/label/e" },
        // A name holding "/" is replaced whole, and may be the new name.
        { "user/12345/label/a/b", "X", "user/12345/label/X" },
        { "user/12345/label/Tech", "a/b", "user/12345/label/a/b" },
        // "%" is text of the name, not an escape.
        { "user/12345/label/50%", "X", "user/12345/label/X" },
        { "user/12345/label/Tech", "100%25", "user/12345/label/100%25" },
        // A name equal to the user id, old or new.
        { "user/12345/label/12345", "X", "user/12345/label/X" },
        { "user/12345/label/Tech", "12345", "user/12345/label/12345" },
        // No label id, or no new name: the key stays.
        { "user/12345/state/com.google/starred", "X", "user/12345/state/com.google/starred" },
        { "user/12345/label", "X", "user/12345/label" },
        { "user/-/label/Tech", "", "user/-/label/Tech" },
    };
    // The key and the new name go into each failure message, so a failing row can be told from the
    // rest.
    for (const Case &c : cases)
        EXPECT_EQ(SidebarEditRules::renamedFolderKey(QString::fromUtf8(c.key),
                                                     QString::fromUtf8(c.newName)),
                  QString::fromUtf8(c.expected))
            << c.key << " -> " << c.newName;

    struct Needed
    {
        const char *key;
        const char *newName;
        bool needed;
    };
    // A rename is needed only when the new name differs from everything after "/label/". That
    // holds even when the old name contains "/" or equals the user id.
    const Needed renames[] = {
        { "user/-/label/Tech", "Tech", false },
        { "user/-/label/Tech", "News", true },
        // Renaming "a/b" to its own name would delete the label it keeps;
        // renaming it to "a" is a change.
        { "user/12345/label/a/b", "a/b", false },
        { "user/12345/label/a/b", "a", true },
        { "user/12345/label/12345", "12345", false },
    };
    for (const Needed &c : renames)
        EXPECT_EQ(SidebarEditRules::folderRenameNeeded(QString::fromUtf8(c.key),
                                                       QString::fromUtf8(c.newName)),
                  c.needed)
            << c.key << " -> " << c.newName;
}

// Every rename that leaves the folder's old name at the service says why,
// each failure in words of its own; one done whole says nothing.
TEST(SidebarEditRules, aFolderRenameThatFailsSaysWhyInWordsOfItsOwn)
{
    using Outcome = FolderRenameAtService::Outcome;
    // Renamed and NotAFolder produce no notice. OldLabelKept produces a non-warning "Folder
    // renamed" notice, and the other five outcomes produce a warning titled "Folder not renamed".
    const struct
    {
        Outcome outcome;
        bool told;
        bool warning;
    } cases[] = {
        { Outcome::Renamed, false, false },      { Outcome::NotAFolder, false, false },
        { Outcome::OldLabelKept, true, false },  { Outcome::Unreachable, true, true },
        { Outcome::ListUnreadable, true, true }, { Outcome::NothingFiled, true, true },
        { Outcome::MoveRefused, true, true },    { Outcome::MoveUnanswered, true, true },
    };
    // Each notice text seen so far is collected here, so two outcomes sharing one text fail the
    // test.
    QSet<QString> texts;
    for (const auto &c : cases) {
        // Failures are tagged with the outcome as an int, because the enum has no printer.
        SCOPED_TRACE(int(c.outcome));
        const auto notice = SidebarEditRules::folderRenameNotice(c.outcome);
        ASSERT_EQ(notice.has_value(), c.told);
        if (!notice)
            continue;
        EXPECT_EQ(notice->warning, c.warning);
        EXPECT_EQ(QString::fromUtf8(notice->title),
                  c.warning ? QStringLiteral("Folder not renamed") : QStringLiteral("Folder renamed"));
        const QString text = QString::fromUtf8(notice->text);
        EXPECT_FALSE(texts.contains(text));
        texts.insert(text);
    }
}

// Builds one detached SidebarNode from a key, caption, type number and parent key, with an empty
// parent key by default. The type numbers are passed through exactly as the cases give them.
SidebarNodePtr node(const QString &key, const QString &caption, qint32 type,
                    const QString &parentKey = {})
{
    auto made = std::make_shared<SidebarNode>();
    made->setNodeKey(key);
    made->setCaption(caption);
    made->setNodeType(type);
    made->setParentKey(parentKey);
    return made;
}

TEST(SidebarDrop, validation)
{
    // The captions given to the rules are also set on the section and Starred nodes, so the nodes
    // agree with what validateDrop is told.
    const SidebarDropRules::Captions captions { QStringLiteral("YOUR STUFF"),
                                                QStringLiteral("Starred Items"),
                                                QStringLiteral("Liked Items"),
                                                QStringLiteral("Shared Items") };
    const SidebarNodePtr yourStuff = node(QStringLiteral("1"), captions.yourStuff, 2);
    const SidebarNodePtr all
        = node(QStringLiteral("all"), QStringLiteral("All Items"), 3, QStringLiteral("1"));
    const SidebarNodePtr starred
        = node(QStringLiteral("starred"), captions.starredItems, 3, QStringLiteral("1"));
    yourStuff->addChild(all);
    yourStuff->addChild(starred);
    const SidebarNodePtr feeds = node(QStringLiteral("2"), QStringLiteral("FEEDS"), 2);
    const SidebarNodePtr feed
        = node(QStringLiteral("feed/a"), QStringLiteral("A"), 3, QStringLiteral("2"));
    const SidebarNodePtr folder
        = node(QStringLiteral("user/-/label/F"), QStringLiteral("F"), 4, QStringLiteral("3"));
    const SidebarNodePtr folderWithFeed
        = node(QStringLiteral("user/-/label/G"), QStringLiteral("G"), 4, QStringLiteral("3"));
    // The feed is listed under section "2" by its parent key but is also a child of
    // folderWithFeed. It is the node being dragged in every case, passed as the fifth argument.
    folderWithFeed->addChild(feed);
    const SidebarNodePtr tag
        = node(QStringLiteral("user/-/label/T"), QStringLiteral("T"), 3, QStringLiteral("4"));

    using P = SidebarDropRules::Payload;
    using D = SidebarDropRules::Decision;
    struct Case
    {
        const char *name;
        P payload;
        SidebarNodePtr proposed;
        qsizetype index;
        D expected;
    };
    // Of the article cases, only the gap above Starred expects a non-default Decision, and that
    // one is retargeted to index 1 and the Starred node. A feed dropped outside every row expects
    // 32 with no node. On a folder or a tag it expects 1; on the folder already holding it, or on
    // a feed, it expects 0.
    const Case cases[] = {
        { "article into the gap above Starred", P::Article, yourStuff, 1, { 1, starred } },
        { "article into the gap above All Items", P::Article, yourStuff, 0, {} },
        { "article past the last row", P::Article, yourStuff, 2, {} },
        { "article onto another section", P::Article, feeds, 0, {} },
        { "article onto a row itself", P::Article, yourStuff, -1, {} },
        { "feed outside every row", P::SidebarNode, nullptr, -1, { 32, nullptr } },
        { "feed onto a folder", P::SidebarNode, folder, -1, { 1, folder } },
        { "feed onto a folder that holds it",
          P::SidebarNode,
          folderWithFeed,
          -1,
          { 0, folderWithFeed } },
        { "feed onto a tag", P::SidebarNode, tag, -1, { 1, tag } },
        { "feed onto a feed", P::SidebarNode, feed, -1, { 0, feed } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(SidebarDropRules::validateDrop(c.payload, c.proposed, c.index, feed, captions),
                  c.expected)
            << c.name;
}

TEST(RegisteredDefaults, aFreshUserReadsEveryDefault)
{
    // This file must not already exist for the user to count as fresh. The removal at the end
    // still runs when a check fails, since EXPECT checks do not stop the test.
    UserDefaults defaults(QDir::temp().filePath(QStringLiteral("tavik-defaults-test.json")));
    RegisteredDefaults::registerIn(defaults);
    // The count pins the size of the table, so adding or dropping a default means changing 68
    // here.
    EXPECT_EQ(RegisteredDefaults::table().size(), 68);
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("sidebaritems4")));
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("verticaldesign")));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("sidebarwidth")), 240);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("openedIndex")), 1);
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("templateName")),
              QStringLiteral("Tavik Default.taviktmpl"));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("articlelistfont")),
              QStringLiteral("Lucida Grande"));
    EXPECT_EQ(defaults.dictionaryForKey(QStringLiteral("sidebarexpanded")).keys(),
              (QStringList { QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("4") }));
    EXPECT_FALSE(defaults.stringForKey(QStringLiteral("downloadfolder")).isEmpty());
    EXPECT_TRUE(defaults.stringForKey(QStringLiteral("searchIn")).isEmpty());
    QFile::remove(defaults.filePath());
}

TEST(StoredDataCheck, everyArchiveMustDecodeAndHoldEntries)
{
    // Wraps the given text as a QString root object and archives it, so each fixture is a real
    // archive that decodes.
    const auto archived = [](const char *text) {
        return KeyedArchiver::archivedDataWithRootObject(QVariant(QString::fromUtf8(text)));
    };
    const QByteArray subscriptions = archived(
        "<object><list name=\"subscriptions\"><object><string name=\"id\">feed/http://a.example/"
        "</string><string name=\"title\">A</string><number name=\"firstitemmsec\">1</number>"
        "</object></list></object>");
    const QByteArray unread = archived(
        "<object><list name=\"unreadcounts\"><object><string name=\"id\">feed/http://a.example/"
        "</string><number name=\"count\">3</number></object></list></object>");
    const QByteArray noUnread = archived("<object><list name=\"unreadcounts\"/></object>");
    const QByteArray text = archived("<object/>");
    const QByteArray garbage("not an archive");

    // subscriptionsOrder and allTags hold only an empty object and still pass. The entries rule is
    // exercised through unreadCounts alone, in the check at the end.
    QHash<QString, QByteArray> complete { { QStringLiteral("allSubscriptions"), subscriptions },
                                          { QStringLiteral("subscriptionsOrder"), text },
                                          { QStringLiteral("unreadCounts"), unread },
                                          { QStringLiteral("allTags"), text } };
    // Adapts a hash to the lookup function archivesComplete takes; a key the hash lacks yields an
    // empty QByteArray from value().
    const auto check = [](const QHash<QString, QByteArray> &files) {
        return StoredDataCheck::archivesComplete(
            [&files](const QString &key) { return files.value(key); });
    };
    ASSERT_TRUE(check(complete));
    // For every key, two separate copies are made: one lacking the key, and one whose bytes for
    // that key cannot be decoded. Each must fail on its own.
    for (const QString &key : complete.keys()) {
        QHash<QString, QByteArray> missing = complete;
        missing.remove(key);
        EXPECT_FALSE(check(missing)) << "without " << key.toStdString();
        QHash<QString, QByteArray> undecodable = complete;
        undecodable.insert(key, garbage);
        EXPECT_FALSE(check(undecodable)) << "undecodable " << key.toStdString();
    }
    QHash<QString, QByteArray> noEntries = complete;
    // An unreadCounts archive that decodes but holds an empty list must also fail.
    noEntries.insert(QStringLiteral("unreadCounts"), noUnread);
    EXPECT_FALSE(check(noEntries));
}

} // namespace
} // namespace tavik
