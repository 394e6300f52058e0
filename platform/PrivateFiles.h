#pragma once

#include <QString>

namespace tavik {

// The files and folders the program keeps for itself (data, cache, state,
// config) are the owner's alone, whatever the umask: they tell what the user
// read, follow and queued, and the account's e-mail address. Folders are
// 0700, files 0600. Files written in one go go through PrivateSaveFile; this
// class covers folders and files that something else opens (SQLite).
class PrivateFiles
{
public:
    PrivateFiles() = delete;

    static constexpr unsigned FolderMode = 0700;
    static constexpr unsigned FileMode = 0600;

    // Makes `path` and its missing parents, each new one 0700 from the
    // start. The folder itself is the program's own, so one left open by an
    // earlier version is narrowed to 0700, and so is every folder between it
    // and the program's folder it lies in (Tavik under the data, cache,
    // config or state folder); folders above that (the user's ~/.cache, say)
    // keep their permissions. False when it cannot be made, with the reason
    // in `error`.
    static bool makeFolder(const QString &path, QString *error = nullptr);

    // Makes sure `path` is a regular file only the owner can read or write
    // before another library opens it: created empty 0600 when missing,
    // narrowed to 0600 when it exists with wider permissions. SQLite gives
    // its journal and write-ahead files the database file's mode, so this
    // covers them too. The parent folder must exist.
    static bool prepareFile(const QString &path, QString *error = nullptr);
};

} // namespace tavik
