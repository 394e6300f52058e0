#include "app/core/CrashReportLog.h"
#include "app/core/KeyMap.h"
#include "app/core/TavikScriptCommand.h"
#include "app/core/UnreadDisplayRules.h"
#include "app/desktop/DBusInterface.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

TEST(CrashReportLog, theLogFilesNewestFirstCutToTheirLastPart)
{
    const QString newest(10000, QLatin1Char('a'));
    const QString middle(10000, QLatin1Char('b'));
    const QString oldest(10000, QLatin1Char('c'));
    const struct
    {
        QStringList files;
        QString log;
    } cases[] = {
        { {}, QString() },
        { { QStringLiteral("newest\n"), QString(), QStringLiteral("older\n") },
          QStringLiteral("newest\nolder\n") },
        // Exactly at the limit: nothing is cut.
        { { newest, middle, oldest.left(5600) }, newest + middle + oldest.left(5600) },
        // 30,000 characters: the last 25,600 remain, the newest file's
        // beginning goes.
        { { newest, middle, oldest }, newest.right(5600) + middle + oldest },
    };
    for (const auto &each : cases) {
        const QString log = CrashReportLog::crashReportApplicationLog(each.files);
        EXPECT_EQ(log.size(), each.log.size());
        EXPECT_EQ(log, each.log);
    }
}

TEST(TavikScriptCommand, feedAddressesBecomeWebAddresses)
{
    const struct
    {
        const char *parameter;
        const char *address;
    } cases[] = {
        { "feed://host/path", "http://host/path" },
        { "feed:https://host/path", "https://host/path" },
        { "feed:http://host/path", "http://host/path" },
        { "feed://https://host/path?a=1&b=2", "https://host/path?a=1&b=2" },
        { "feed:host/path", "http://host/path" },
        { "feed:HTTPS://host/path", "https://host/path" },
        { "  feed://host/path", "http://host/path" },
        // Nothing left after the scheme and the optional parts.
        { "feed:", "" },
        { "feed://", "" },
        { "feed:https://", "" },
        // Only the scheme "feed", spelt exactly so.
        { "FEED://host/path", "" },
        { "http://host/path", "" },
        { "file:///etc/passwd", "" },
        { "host/path", "" },
        { "", "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(TavikScriptCommand::addressForParameter(QString::fromUtf8(c.parameter)),
                  QString::fromUtf8(c.address))
            << c.parameter;
}

TEST(CommandLineRequest, eachArgumentAsksForItsMethod)
{
    const struct
    {
        QStringList arguments;
        DBusInterface::Request request;
    } cases[] = {
        { {}, { QStringLiteral("Show"), {} } },
        { { QStringLiteral("--reload") }, { QStringLiteral("Reload"), {} } },
        { { QStringLiteral("--mark-all-read") }, { QStringLiteral("MarkAllRead"), {} } },
        { { QStringLiteral("feed://h/p") },
          { QStringLiteral("Subscribe"), QStringLiteral("feed://h/p") } },
        // What the parse would ignore only brings the window forward.
        { { QStringLiteral("http://h/p") }, { QStringLiteral("Show"), {} } },
        { { QStringLiteral("feed:") }, { QStringLiteral("Show"), {} } },
    };
    for (const auto &c : cases) {
        const DBusInterface::Request request = DBusInterface::requestForArguments(c.arguments);
        EXPECT_EQ(request.method, c.request.method)
            << c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(request.argument, c.request.argument);
    }
}

TEST(UnreadDisplay, countsOutsideTheBadgeRangeShowAsNone)
{
    const struct
    {
        qint64 count;
        const char *title;
        const char *hud;
    } cases[] = {
        { 0, "Tavik", "0 unread" },
        { -1, "Tavik", "0 unread" },
        // -1 once reached the tray as an unsigned 4294967295.
        { 4294967295LL, "Tavik", "0 unread" },
        { 32761, "Tavik", "0 unread" },
        { 32760, "Tavik - (32760 unread)", "32760 unread" },
        { 12, "Tavik - (12 unread)", "12 unread" },
        { 1, "Tavik - (1 unread)", "1 unread" },
    };
    for (const auto &c : cases) {
        const int shown = UnreadDisplayRules::shownCount(c.count);
        EXPECT_EQ(UnreadDisplayRules::windowTitle(shown), QString::fromUtf8(c.title)) << c.count;
        EXPECT_EQ(UnreadDisplayRules::hudLabel(shown), QString::fromUtf8(c.hud)) << c.count;
    }
}

TEST(UnreadDisplay, statusItemLookByPreferences)
{
    using UnreadDisplayRules::statusItemLook;
    const struct
    {
        quint32 count;
        bool colored;
        bool number;
        const char *image;
        const char *title;
    } cases[] = {
        { 0, true, true, "01rss", "" },   { 5, true, true, "01rsson", "5" },
        { 5, false, true, "01rss", "5" }, { 5, true, false, "01rsson", "" },
        { 5, false, false, "01rss", "" },
    };
    for (const auto &c : cases) {
        const auto look = statusItemLook(c.count, c.colored, c.number);
        EXPECT_EQ(look.image, QString::fromUtf8(c.image)) << c.count << c.colored << c.number;
        EXPECT_EQ(look.title, QString::fromUtf8(c.title)) << c.count << c.colored << c.number;
    }
}

TEST(UnreadDisplay, largeCountsComeFromTheDatabase)
{
    int asked = 0;
    const auto database = [&asked] {
        ++asked;
        return 1234;
    };
    EXPECT_EQ(UnreadDisplayRules::statusItemCount(999, database), 999);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(UnreadDisplayRules::statusItemCount(1500, database), 1234);
    EXPECT_EQ(UnreadDisplayRules::statusItemCount(-1, database), 0);

    EXPECT_EQ(UnreadDisplayRules::hudListLabel(0, database), QStringLiteral("0 unread"));
    EXPECT_EQ(UnreadDisplayRules::hudListLabel(-3, database), QStringLiteral("0 unread"));
    EXPECT_EQ(UnreadDisplayRules::hudListLabel(999, database), QStringLiteral("999 unread"));
    EXPECT_EQ(UnreadDisplayRules::hudListLabel(1500, database), QStringLiteral("1234 unread"));
    EXPECT_EQ(UnreadDisplayRules::hudListLabel(40000, database), QStringLiteral("1000 unread"));
}

TEST(UnreadDisplay, whereTheProgramShowsItself)
{
    using namespace UnreadDisplayRules;
    EXPECT_TRUE(wantsStatusItem(0));
    EXPECT_FALSE(wantsStatusItem(1));
    EXPECT_TRUE(wantsStatusItem(2));
    EXPECT_TRUE(launcherCountVisible(0, true, 3));
    EXPECT_TRUE(launcherCountVisible(1, true, 3));
    EXPECT_FALSE(launcherCountVisible(2, true, 3));
    EXPECT_FALSE(launcherCountVisible(0, false, 3));
    EXPECT_FALSE(launcherCountVisible(0, true, 0));
}

TEST(UnreadDisplay, theStarSitsInTheUpperRightCornerAroundItsCount)
{
    using UnreadDisplayRules::StarBadge;
    const struct
    {
        double w, h, tw, th;
        StarBadge badge;
    } cases[] = {
        // Side max(tw, th) + 21; the text centred on the star, 2 right and
        // 2 up of the middle.
        { 32, 32, 14, 29, { 50, -18, 0, 2.0, 8.5 } },
        { 128, 128, 28, 29, { 50, 78, 0, 91.0, 8.5 } },
        { 128, 128, 56, 29, { 77, 51, 0, 63.5, 22.0 } },
        { 100, 50, 10.5, 4, { 31.5, 68.5, 0, 81.0, 11.75 } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(UnreadDisplayRules::starBadge(c.w, c.h, c.tw, c.th), c.badge)
            << c.w << 'x' << c.h << ' ' << c.tw << 'x' << c.th;
}

TEST(KeyMap, firstMatchingRowDecides)
{
    using namespace KeyMap;
    Context list; // focus in the article list, a page of 300 in a 1000 high document
    list.visibleTop = 100;
    list.visibleHeight = 300;
    list.documentHeight = 1000;
    Context sidebar = list;
    sidebar.sidebarHasFocus = true;
    Context top = list;
    top.visibleTop = 1.5;
    Context end = list;
    end.visibleTop = 698; // bottom 998 is within 2 of the end
    Context nearEnd = list;
    nearEnd.visibleTop = 697.5;
    Context noDocument = list;
    noDocument.previewHasDocument = false;

    const struct
    {
        char16_t key;
        quint32 flags;
        Context context;
        KeyMap::Decision decision;
    } cases[] = {
        { RightArrow, 0, list, { Action::OpenWebsite, true } },
        { RightArrow, ShiftMask, sidebar, { Action::OpenWebsite, true } },
        { LeftArrow, 0, list, { Action::FocusSidebar, true } },
        { Return, 0, sidebar, { Action::OpenSidebarItem, true } },
        // Return in the list stays the list's own.
        { Return, 0, list, { Action::None, false } },
        { Space, 0, list, { Action::ScrollPageDown, true } },
        { Space, 0, nearEnd, { Action::ScrollPageDown, true } },
        { Space, 0, end, { Action::ShowNextUnread, true } },
        { Space, ControlMask, list, { Action::ShowNextUnread, true } },
        { Space, ShiftMask | ControlMask, list, { Action::ShowNextUnread, true } },
        { Space, ShiftMask, noDocument, { Action::ShowNextUnread, true } },
        { Space, ShiftMask, list, { Action::ScrollPageUp, true } },
        // At the very top: handled, and nothing happens.
        { Space, ShiftMask, top, { Action::None, true } },
        { u'k', 0, list, { Action::MoveUp, true } },
        { u'j', 0, sidebar, { Action::MoveDown, true } },
        { u'0', 0, list, { Action::OpenWebsite, true } },
        { u'0', ShiftMask, list, { Action::OpenWebsiteAlternate, true } },
        { u'0', ShiftMask | AltMask, list, { Action::OpenWebsite, true } },
        { u'A', ShiftMask, list, { Action::MarkAllRead, true } },
        { u'a', 0, list, { Action::None, false } },
        { u'K', ShiftMask, list, { Action::None, false } },
        { Return, ShiftMask, list, { Action::None, false } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(handleKeyDown(c.key, c.flags, c.context), c.decision)
            << "key " << int(c.key) << " flags " << c.flags << " top " << c.context.visibleTop;
}

} // namespace
} // namespace tavik
