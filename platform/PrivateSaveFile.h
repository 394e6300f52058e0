#pragma once

#include <QSaveFile>

namespace tavik {

// QSaveFile for a file the program keeps for itself: the replacement is the
// owner's alone (0600) whatever the umask and whatever the file it replaces
// allowed. Like QSaveFile, the data goes to a temporary file opened
// exclusively in the same folder and takes the file's place on commit().
class PrivateSaveFile : public QSaveFile
{
public:
    using QSaveFile::QSaveFile;

    // Fails, leaving nothing behind, when the temporary file cannot be
    // narrowed; it is narrowed before a byte is written.
    bool open(OpenMode mode) override;
};

} // namespace tavik
