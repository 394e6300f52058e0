/*
 * Holds the preferences window's row table and the pure helpers around it: effectOf maps a changed
 * key to its follow-up, choiceIndex and choiceValue translate between stored values and a Choice
 * row's entries, and the font helpers format and store font sizes.
 */
#include "app/core/PreferenceRules.h"

#include "sharing/shorteners/ShortenerChoice.h"

#include <QSet>
#include <cmath>

namespace tavik {

namespace {

// Values that once chose services now closed pick the one that took their
// place, and values no shortener has pick none.
bool pickSameShortener(qint64 stored, qint64 value)
{
    // Two values count as the same choice when ShortenerChoice::forValue maps both to equal
    // results; choiceIndex consults this only after no exact value matched.
    return ShortenerChoice::forValue(stored) == ShortenerChoice::forValue(value);
}

} // namespace

const QList<PreferenceRules::Row> &PreferenceRules::rows()
{
    using K = Kind;
    // Built once on first call and shared, so Row references into it stay valid until the program
    // exits. The URL shortener row stores the value beside each entry, not its index: "None" is
    // stored as 8 and the registered default 6 shows as the fifth entry. Rows without values, such
    // as the sidebar row size, store the index itself.
    static const QList<Row> table {
        { "syncinterval", K::Number, "Refresh every (minutes):", 1, 1440 },
        { "cachinginterval", K::Number, "Cache all feeds every (minutes):", 1, 1440 },
        { "concurrentupdates", K::Number, "Concurrent updates:", 1, 10 },
        { "cacheimages", K::Check, "Cache images" },
        { "deletecachedimagesafter", K::Number, "Delete cached images after (days, 0: never):", 0,
          3650 },
        { "articlestablesortbydateasc", K::Check, "Oldest articles first" },
        { "openurlsintabs", K::Check, "Open links in tabs" },
        { "openurlsinbackground", K::Check, "Open tabs in the background" },
        { "openlinksinbackground", K::Check, "Open links in the background" },
        { "savetabstatus", K::Check, "Reopen tabs at start" },
        { "urlshortening",
          K::Choice,
          "URL shortener:",
          0,
          8,
          { "is.gd", "bit.ly", "kelvo.link", "tweak.link", "The reader service",
            "bit.ly, short domain", "None" },
          { 0, 1, 3, 5, 6, 7, 8 },
          pickSameShortener },
        { "dontwarnforallread", K::Check, "Don't warn before marking all as read" },
        { "dontaskfordefaultapp", K::Check, "Don't ask to become the default reader" },
        { "showInDockMenu",
          K::Choice,
          "Show Tavik in:",
          0,
          2,
          { "Launcher and tray", "Launcher only", "Tray only" } },
        { "showstatusiconcolored", K::Check, "Colored tray icon" },
        { "showstatusiconnumber", K::Check, "Unread count beside the tray icon" },
        { "showiconbadge", K::Check, "Unread count on the launcher" },
        { "showclassicbadge", K::Check, "Classic badge" },
        { "usegrowl", K::Check, "Show notifications" },
        { "usenotificationtype",
          K::Choice,
          "Notification style:",
          0,
          1,
          { "Icon notifications", "Notification centre" } },
        { "usencnotinewarticles", K::Check, "Announce new articles" },
        { "usencnotiallothers", K::Check, "Announce everything else" },
        { "sidebaritems1", K::Check, "YOUR STUFF" },
        { "sidebaritems11", K::Check, "All Items" },
        { "sidebaritems12", K::Check, "All Unread" },
        { "sidebaritems13", K::Check, "Starred Items" },
        { "sidebaritems19", K::Check, "Search" },
        { "sidebaritems191", K::Check, "Recommended Items" },
        { "sidebaritems2", K::Check, "FEEDS" },
        { "sidebaritems3", K::Check, "FOLDERS" },
        { "sidebaritems4", K::Check, "TAGS" },
        { "showfeedsbelowfeedsection", K::Check, "Show feeds without folder under FOLDERS" },
        { "hidereadfolders", K::Check, "Hide folders without unread items" },
        { "lionsidebarsize", K::Choice, "Sidebar row size:", 0, 2, { "Small", "Medium", "Large" } },
        { "verticaldesign", K::Check, "Article list beside the preview" },
        { "neverusefontsizessmaller", K::Check, "Never use font sizes smaller than" },
        { "neverusefontsizessmallersize", K::Number, "Smallest font size:", 6, 48 },
        { "artTabColUnread", K::Check, "Unread column" },
        { "artTabColStarred", K::Check, "Starred column" },
        { "artTabColShared", K::Check, "Shared column" },
        { "artTabColLiked", K::Check, "Liked column" },
        { "artTabColAttach", K::Check, "Attachment column" },
        { "artTabColTitle", K::Check, "Title column" },
        { "artTabColDate", K::Check, "Date column" },
        { "artTabColAuthor", K::Check, "Author column" },
        { "artTabColSubscr", K::Check, "Subscription column" },
    };
    return table;
}

PreferenceRules::Effect PreferenceRules::effectOf(const QString &key)
{
    static const QSet<QString> folderItems { QStringLiteral("sidebaritems2"),
                                             QStringLiteral("sidebaritems3"),
                                             QStringLiteral("sidebaritems4") };
    // Only the FEEDS, FOLDERS and TAGS switches take the restart hint.
    if (folderItems.contains(key))
        return Effect::FolderItems;
    // The prefix matches "sidebaritems1" and every key that extends it, such as "sidebaritems11"
    // and "sidebaritems191".
    if (key.startsWith(QLatin1String("sidebaritems1")))
        return Effect::YourStuffItems;
    if (key == QLatin1String("showInDockMenu"))
        return Effect::DockIcon;
    if (key == QLatin1String("showiconbadge") || key == QLatin1String("showclassicbadge"))
        return Effect::Badge;
    if (key == QLatin1String("showstatusiconcolored")
        || key == QLatin1String("showstatusiconnumber"))
        return Effect::StatusIconLook;
    // Every other key, e.g. "syncinterval", has no immediate effect here.
    return Effect::None;
}

int PreferenceRules::choiceIndex(const Row &row, qint64 stored)
{
    // Without values the stored number is the index itself and must lie within the choices: the
    // sidebar row size with 3 stored shows no entry (-1).
    if (row.values.isEmpty())
        return stored >= 0 && stored < row.choices.size() ? int(stored) : -1;
    // Exact values are searched before sameChoice, so a value listed in the row picks its own
    // entry even if an earlier entry would also count as the same.
    for (qsizetype i = 0; i < row.values.size(); ++i) {
        if (row.values.at(i) == stored)
            return int(i);
    }
    // The fallback takes the first entry whose value sameChoice accepts; rows without sameChoice
    // skip it and end at -1.
    for (qsizetype i = 0; row.sameChoice && i < row.values.size(); ++i) {
        if (row.sameChoice(stored, row.values.at(i)))
            return int(i);
    }
    return -1;
}

qint64 PreferenceRules::choiceValue(const Row &row, int index)
{
    // An out-of-range index stores -1 on rows with values; on rows without, the index passes
    // through unchanged, so -1 stays -1.
    return row.values.isEmpty() ? index : row.values.value(index, -1);
}

QString PreferenceRules::fontSample(const QString &family, double pointSize)
{
    // E.g. "Lucida Grande" at 11.7 points shows as "Lucida Grande 11": truncation, not rounding.
    return QStringLiteral("%1 %2").arg(family).arg(int(std::trunc(pointSize)));
}

int PreferenceRules::storedFontSize(double pointSize)
{
    // E.g. 0.5 truncates to 0 and is raised to 1; 12.9 stores 12.
    return std::max(1, int(std::trunc(pointSize)));
}

} // namespace tavik
