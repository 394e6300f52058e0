#pragma once

#include <QStringList>
#include <functional>

class QUrl;

namespace tavik {

class UserDefaults;
class WebTabs;

// The web tabs kept across launches ("savetabstatus"): their addresses in
// "openedTabs", written at quit and opened again by the next start.
namespace SavedTabs {

// The addresses the web tabs show now, in tab order; the Articles tab is
// never one of them.
QStringList openedTabs(const WebTabs &tabs);
// Writes "openedTabs" when "savetabstatus" is on; nothing otherwise.
void saveOpenedTabs(UserDefaults &defaults, const WebTabs &tabs);
// Opens each saved address, in order, when "savetabstatus" is on.
void openSavedTabs(const UserDefaults &defaults,
                   const std::function<void(const QUrl &)> &openUrlInTab);

} // namespace SavedTabs

} // namespace tavik
