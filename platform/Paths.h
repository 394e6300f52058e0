#pragma once

#include <QString>

namespace tavik {

// The program's folders under the XDG base directories. None of these is
// created here; callers create what they write into, with
// PrivateFiles::makeFolder.
class Paths
{
public:
    // $XDG_DATA_HOME/Tavik (~/.local/share/Tavik): per-account data, archives, templates.
    static QString applicationSupport();
    // $XDG_CACHE_HOME/Tavik (~/.cache/Tavik): images and other re-fetchable data.
    static QString caches();
    // $XDG_STATE_HOME/Tavik/Logs (~/.local/state/Tavik/Logs): the rolling log files.
    static QString logs();
    // $XDG_CONFIG_HOME/Tavik (~/.config/Tavik): the user defaults.
    static QString config();

    static constexpr const char *ApplicationFolderName = "Tavik";

    // Like mkdir -p, but every folder it makes is the owner's alone: what the
    // program keeps tells what the user read and did. Folders that already
    // exist keep their permissions. False when the path cannot be made or is
    // not a folder, with the errno value in `error`.
    static bool makeOwnerOnlyPath(const QString &path, int *error = nullptr);

private:
    static QString xdgFolder(const char *variable, const char *fallbackUnderHome);
};

} // namespace tavik
