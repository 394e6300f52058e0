/*
 * Builds the registered defaults as one QVariantMap from a text table plus two entries that are
 * not plain text, and registerIn hands that map to UserDefaults before resetting "searchIn".
 */
#include "app/core/RegisteredDefaults.h"

#include "platform/UserDefaults.h"

#include <QStandardPaths>

namespace tavik {

namespace {

// One key and its default, both ASCII literals with static storage.
struct TextDefault
{
    const char *key;
    const char *value;
};

// Booleans as "YES"/"NO" and numbers as decimal text, the way the
// defaults file keeps them.
constexpr TextDefault TextDefaults[] = {
    { "dontaskfordefaultapp", "NO" },
    { "sidebarwidth", "240" },
    { "openedIndex", "1" },
    { "lionsidebarsize", "1" },
    { "showstatusicon", "YES" },
    { "showInDockMenu", "0" },
    { "showstatusiconcolored", "YES" },
    { "showstatusiconnumber", "YES" },
    { "savetabstatus", "NO" },
    { "openurlsintabs", "YES" },
    { "openurlsinbackground", "YES" },
    { "openlinksinbackground", "NO" },
    { "usegrowl", "YES" },
    { "usegrowlnoti", "YES" },
    { "usenotificationtype", "0" },
    { "usencnotinewarticles", "YES" },
    { "usencnotiallothers", "YES" },
    { "updateunreadonrefresh", "YES" },
    { "artTabColUnread", "YES" },
    { "artTabColStarred", "YES" },
    { "artTabColShared", "YES" },
    { "artTabColLiked", "YES" },
    { "artTabColAttach", "YES" },
    { "artTabColTitle", "YES" },
    { "artTabColDate", "YES" },
    { "artTabColAuthor", "YES" },
    { "artTabColSubscr", "YES" },
    { "showiconbadge", "YES" },
    { "showfeedsbelowfeedsection", "YES" },
    { "verticaldesign", "NO" },
    { "perviewdesign", "0" },
    { "articlelistfont", "Lucida Grande" },
    { "articlelistfontsize", "11" },
    { "sidebarfont", "Lucida Grande" },
    { "sidebarfontsize", "11" },
    { "neverusefontsizessmaller", "YES" },
    { "neverusefontsizessmallersize", "10" },
    { "previewsizefactor", "0" },
    { "tabwebviewtextfactor", "0" },
    { "cachinginterval", "15" },
    { "syncinterval", "2" },
    { "urlshortening", "6" },
    { "hidereadfolders", "NO" },
    { "showclassicbadge", "YES" },
    { "sidebaritems1", "YES" },
    { "sidebaritems11", "YES" },
    { "sidebaritems12", "YES" },
    { "sidebaritems13", "YES" },
    { "sidebaritems19", "YES" },
    { "sidebaritems191", "YES" },
    { "sidebaritems14", "YES" },
    { "sidebaritems15", "YES" },
    { "sidebaritems16", "YES" },
    { "sidebaritems17", "YES" },
    { "sidebaritems18", "YES" },
    { "sidebaritems2", "YES" },
    { "sidebaritems3", "YES" },
    { "sidebaritems4", "YES" },
    { "concurrentupdates", "3" },
    { "articlestablesortbydateasc", "NO" },
    { "cacheimages", "NO" },
    { "dontwarnforallread", "NO" },
    { "deletecachedimagesafter", "0" },
    { "searchModeL", "0" },
    { "searchModeR", "1" },
    { "templateName", "Tavik Default.taviktmpl" },
};

} // namespace

// A fresh map on every call, so "downloadfolder" reflects the download location at the moment of
// the call.
QVariantMap RegisteredDefaults::table()
{
    QVariantMap table;
    for (const TextDefault &entry : TextDefaults)
        table.insert(QString::fromLatin1(entry.key), QString::fromLatin1(entry.value));
    const QString expanded = QStringLiteral("1");
    // The sidebar sections "1", "3" and "4" start expanded, each marked by the string "1", nested
    // as one QVariantMap value.
    table.insert(QStringLiteral("sidebarexpanded"),
                 QVariantMap { { QStringLiteral("1"), expanded },
                               { QStringLiteral("3"), expanded },
                               { QStringLiteral("4"), expanded } });
    table.insert(QStringLiteral("downloadfolder"),
                 QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    return table;
}

void RegisteredDefaults::registerIn(UserDefaults &defaults)
{
    defaults.registerDefaults(table());
    defaults.synchronize();
    // Set last, as a stored value rather than a default, so it replaces whatever "searchIn" the
    // previous run kept.
    defaults.setString(QStringLiteral("searchIn"), QString());
}

} // namespace tavik
