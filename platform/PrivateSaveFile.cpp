#include "platform/PrivateSaveFile.h"

namespace tavik {

bool PrivateSaveFile::open(OpenMode mode)
{
    if (!QSaveFile::open(mode))
        return false;
    // QSaveFile makes its temporary file with the mode of the file it
    // replaces, or 0666 less the umask for a new one.
    if (setPermissions(ReadOwner | WriteOwner))
        return true;
    cancelWriting();
    QSaveFile::commit(); // with writing cancelled this removes the temporary file
    return false;
}

} // namespace tavik
