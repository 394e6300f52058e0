#include "platform/PrivateFiles.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavik {

namespace {

bool fail(QString *error, const QString &path, int code)
{
    if (error)
        *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(code)));
    return false;
}

// Only bits beyond the wanted ones are taken away: a file the owner made
// read-only stays read-only.
bool narrow(int fd, const struct stat &info, unsigned wanted)
{
    const unsigned mode = info.st_mode & 07777;
    if ((mode & ~wanted) == 0)
        return true;
    return ::fchmod(fd, mode & wanted) == 0;
}

bool narrowFolder(const QString &path, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return fail(error, path, errno);
    struct stat info = {};
    const bool narrowed = ::fstat(fd, &info) == 0 && narrow(fd, info, PrivateFiles::FolderMode);
    const int code = errno;
    ::close(fd);
    return narrowed || fail(error, path, code);
}

// The folder of the program's own that `path` lies in (Tavik under the data,
// cache, config or state folder), or null.
QString programFolderHolding(const QString &path)
{
    const QString logsParent = QDir::cleanPath(Paths::logs() + QStringLiteral("/.."));
    for (const QString &root :
         { Paths::applicationSupport(), Paths::caches(), Paths::config(), logsParent }) {
        if (path == root || path.startsWith(root + QLatin1Char('/')))
            return root;
    }
    return QString();
}

} // namespace

bool PrivateFiles::makeFolder(const QString &path, QString *error)
{
    const QString clean = QDir::cleanPath(path);
    int code = 0;
    if (!Paths::makeOwnerOnlyPath(clean, &code))
        return fail(error, clean, code);
    // Within the program's own folders every level is narrowed, up to and
    // including Tavik itself; elsewhere only the folder asked for.
    const QString root = programFolderHolding(clean);
    QString folder = clean;
    for (;;) {
        if (!narrowFolder(folder, error))
            return false;
        if (root.isNull() || folder.size() <= root.size())
            return true;
        folder = folder.left(folder.lastIndexOf(QLatin1Char('/')));
    }
}

bool PrivateFiles::prepareFile(const QString &path, QString *error)
{
    // The mode given to open() is filtered through the umask only when the
    // file is made, and then only towards fewer rights: 0600 stays 0600 or
    // narrower, never wider. Read access is enough to change the mode, so a
    // file the owner made read-only is still prepared (whoever opens it next
    // decides what read-only means to it).
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, FileMode);
    if (fd < 0)
        return fail(error, path, errno);
    struct stat info = {};
    bool ok = ::fstat(fd, &info) == 0;
    int code = errno;
    if (ok && !S_ISREG(info.st_mode)) {
        ok = false;
        code = EINVAL;
    }
    if (ok && !narrow(fd, info, FileMode)) {
        ok = false;
        code = errno;
    }
    ::close(fd);
    return ok || fail(error, path, code);
}

} // namespace tavik
