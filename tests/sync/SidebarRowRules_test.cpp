#include "sync/SidebarRowRules.h"
#include "sync/SiteIconFinder.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace tavik {
namespace {

SubscriptionObjectPtr feed(const QString &name, const QString &sortId,
                           const QStringList &cats = { QStringLiteral("user/-/label/F") })
{
    auto subscription = std::make_shared<SubscriptionObject>();
    subscription->setIdname(QStringLiteral("feed/http://") + name);
    subscription->setSortId(sortId);
    subscription->setCats(cats);
    return subscription;
}

QString names(const QList<SubscriptionObjectPtr> &list)
{
    QStringList shown;
    for (const SubscriptionObjectPtr &s : list)
        shown.append(s->idname().mid(12));
    return shown.join(QLatin1Char(' '));
}

TEST(SidebarRowRules, folderFeedsFollowTheSortStringInEightCharacterSteps)
{
    // a..e in list order; c has no sort id.
    const QList<SubscriptionObjectPtr> folder = {
        feed(QStringLiteral("a"), QStringLiteral("AAAAAAAA")),
        feed(QStringLiteral("b"), QStringLiteral("BBBBBBBB")),
        feed(QStringLiteral("c"), QString()),
        feed(QStringLiteral("e"), QStringLiteral("EEEEEEEE")),
        feed(QStringLiteral("d"), QStringLiteral("DDDDDDDD")),
    };
    struct Case
    {
        const char *sortString;
        const char *order;
    };
    const Case cases[] = {
        { "", "a b c e d" }, // too short: list order
        { "BBB", "a b c e d" },
        { "BBBBBBBBAAAAAAAA", "c b a d e" }, // unnamed ones follow by sort id
        { "EEEEEEEEDDDDDDDDBBBBBBBBAAAAAAAA", "c e d b a" },
        { "DDDDDDDDAAAA", "c d a b e" }, // the short tail names nothing
        { "XXXXXXXXAAAAAAAA", "c a b d e" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            names(SidebarRowRules::feedsInFolderOrder(folder, QString::fromLatin1(c.sortString))),
            QString::fromLatin1(c.order))
            << c.sortString;
}

TEST(SidebarRowRules, labelsAreGroupedOnceInListOrder)
{
    const QString news = QStringLiteral("user/-/label/News");
    const QString tech = QStringLiteral("user/-/label/Tech");
    const auto byLabel = SidebarRowRules::subscriptionsByLabel(
        { feed(QStringLiteral("a"), {}, { news }), feed(QStringLiteral("b"), {}, { tech, news }),
          feed(QStringLiteral("c"), {}, {}) });
    EXPECT_EQ(names(byLabel.value(news)), QStringLiteral("a b"));
    EXPECT_EQ(names(byLabel.value(tech)), QStringLiteral("b"));
    EXPECT_EQ(byLabel.size(), 2);
}

TEST(SidebarRowRules, onlyUserLabelIdsMakeLabelRows)
{
    const struct
    {
        const char *id;
        bool label;
        const char *caption;
    } cases[] = {
        { "user/-/label/News", true, "News" },
        { "user/14283629154763728391/label/Read later", true, "Read later" },
        // The name is the rest of the id, "/" and all.
        { "user/-/label/a/b", true, "a/b" },
        { "user/-/state/com.google/starred", false, "" },
        { "user/-/label", false, "" },
        { "feed/http://x/label/y", false, "" },
    };
    for (const auto &c : cases) {
        const QString id = QString::fromLatin1(c.id);
        EXPECT_EQ(SidebarRowRules::isUserLabel(id), c.label) << c.id;
        EXPECT_EQ(SidebarRowRules::labelCaption(id), QString::fromUtf8(c.caption)) << c.id;
    }
}

TEST(SidebarRowRules, hiddenReadFoldersNeedAnUnreadCount)
{
    const QMap<QString, QString> unread { { QStringLiteral("k"), QStringLiteral("3") } };
    EXPECT_TRUE(SidebarRowRules::isShown(true, false, {}, QStringLiteral("k")));
    EXPECT_TRUE(SidebarRowRules::isShown(true, true, unread, QStringLiteral("k")));
    EXPECT_FALSE(SidebarRowRules::isShown(true, true, unread, QStringLiteral("other")));
    EXPECT_FALSE(SidebarRowRules::isShown(false, false, unread, QStringLiteral("k")));
}

TEST(SiteIconFinder, pagesDecodeInTheirCharsetElseUtf8)
{
    const QByteArray latin1 = "<title>Caf\xe9</title>";
    EXPECT_EQ(SiteIconFinder::decodePage(latin1, "text/html; charset=ISO-8859-1"),
              QStringLiteral("<title>Café</title>"));
    EXPECT_EQ(SiteIconFinder::decodePage(QStringLiteral("Café").toUtf8(),
                                         "text/html; charset=\"no-such-charset\""),
              QStringLiteral("Café"));
    EXPECT_EQ(SiteIconFinder::decodePage(QStringLiteral("Café").toUtf8(), "text/html"),
              QStringLiteral("Café"));
    // Not UTF-8, and no charset says otherwise: not a page.
    EXPECT_TRUE(SiteIconFinder::decodePage(latin1, "text/html").isNull());
}

TEST(SiteIconFinder, theShortcutIconLinkIsFoundRelFirstInAnyLetterCase)
{
    const struct
    {
        const char *page;
        const char *link;
    } cases[] = {
        { "<head><link rel=\"shortcut icon\" href=\"/img/x.png\"></head>", "/img/x.png" },
        { "<link rel=\"SHORTCUT Icon\" type=\"image/png\" href=\"a.png\" />", "a.png" },
        { "<link href=\"/b.ico\" rel=\"Shortcut Icon\">", "/b.ico" },
        // Both forms: the rel-first pattern wins even when it comes later.
        { "<link href=\"/first.ico\" rel=\"shortcut icon\">\n"
          "<link rel=\"shortcut icon\" href=\"/second.ico\">",
          "/second.ico" },
        { "<link rel=\"icon\" href=\"/c.ico\">", "" },
        { "no markup", "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(SiteIconFinder::shortcutIconLink(QString::fromLatin1(c.page)),
                  QString::fromLatin1(c.link))
            << c.page;
}

} // namespace
} // namespace tavik
