#include "sync/OwnerOnlyFile.h"

#include "platform/Paths.h"

#include <QFileInfo>
#include <QSaveFile>

namespace tavik {

bool OwnerOnlyFile::write(const QString &path, const QByteArray &bytes)
{
    if (!Paths::makeOwnerOnlyPath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace tavik
