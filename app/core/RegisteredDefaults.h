#pragma once

#include <QVariantMap>

namespace tavik {

class UserDefaults;

// The preferences every part of the program reads, with the values that
// apply while the user has stored none. One table, registered by the window
// at start-up and by tests that run parts of the program without it.
class RegisteredDefaults
{
public:
    RegisteredDefaults() = delete;

    // Every value is text ("YES"/"NO", decimal numbers) except
    // "sidebarexpanded" (a dictionary) and "downloadfolder" (a path).
    static QVariantMap table();
    // Registers the table and stores "" for "searchIn", which never
    // survives a start.
    static void registerIn(UserDefaults &defaults);
};

} // namespace tavik
