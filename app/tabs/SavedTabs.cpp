/*
 * Stores the web tabs' addresses in the user defaults and reopens them, both only while
 * "savetabstatus" is on. openedTabs collects the addresses in tab order and skips the Articles tab
 * and any index without a controller. saveOpenedTabs turns that list into variants under
 * "openedTabs", and openSavedTabs reads the list back and hands each string entry to the caller's
 * opener.
 */
#include "app/tabs/SavedTabs.h"

#include "platform/UserDefaults.h"
#include "reading/ui/tabs/TabWebViewController.h"
#include "reading/ui/tabs/WebTabs.h"

#include <QUrl>

namespace tavik::SavedTabs {

namespace {

const QString SaveKey = QStringLiteral("savetabstatus");
const QString TabsKey = QStringLiteral("openedTabs");

} // namespace

QStringList openedTabs(const WebTabs &tabs)
{
    QStringList urls;
    for (int index = 0; index < tabs.count(); ++index) {
        if (tabs.isArticlesTab(index))
            continue;
        if (const TabWebViewController *controller = tabs.controllerAt(index))
            urls.append(controller->url());
    }
    return urls;
}

void saveOpenedTabs(UserDefaults &defaults, const WebTabs &tabs)
{
    // With the flag off, nothing is written, so an earlier saved list stays in the defaults as it
    // was.
    if (!defaults.boolForKey(SaveKey))
        return;
    QVariantList urls;
    for (const QString &url : openedTabs(tabs))
        urls.append(url);
    defaults.setArray(TabsKey, urls);
}

void openSavedTabs(const UserDefaults &defaults,
                   const std::function<void(const QUrl &)> &openUrlInTab)
{
    if (!defaults.boolForKey(SaveKey))
        return;
    for (const QVariant &url : defaults.arrayForKey(TabsKey)) {
        // Entries that are not strings are skipped rather than converted.
        if (url.typeId() == QMetaType::QString)
            openUrlInTab(QUrl(url.toString()));
    }
}

} // namespace tavik::SavedTabs
