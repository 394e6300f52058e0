#pragma once

#include <QString>

namespace tavik {

// File names that come from the network (enclosure keys, a server's
// suggested name) choose where a download is written, so they are reduced to
// one harmless name inside the download folder, and the file is created
// without ever replacing one that exists.
class DownloadFileNames
{
public:
    DownloadFileNames() = delete;

    // The name's last path component, without control characters or leading
    // dots, at most MaximumNameBytes of UTF-8 (the extension kept where it
    // fits); "download" when nothing is left.
    static QString sanitizedFileName(const QString &networkName);
    static constexpr int MaximumNameBytes = 255;

    // The n-th alternative to a taken name: "name-n.ext" ("name" for n 0).
    static QString numberedName(const QString &fileName, int n);

    // Creates `path`'s file for writing, or when it is taken the first free
    // "name-1.ext", "name-2.ext", ... beside it, without following a link in
    // the last component and never executable. Answers the descriptor (-1
    // when no file could be made) and sets `createdPath`.
    static int createExclusively(const QString &path, QString *createdPath);
    static constexpr int MaximumAlternatives = 9999;

    // A web download whose name so far ends in ".sitx" and whose suggested
    // name in ".txt" is a compressed archive that a server mislabelled: the
    // ".txt" is dropped from the destination.
    static QString destinationForSuggestedName(const QString &folderPath,
                                               const QString &currentFilename,
                                               const QString &suggestedName);
};

} // namespace tavik
