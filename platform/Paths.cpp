#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <sys/stat.h>

namespace tavik {

// The environment is read on every call (not cached) so that tests can point
// each case at a fresh temporary home.
QString Paths::xdgFolder(const char *variable, const char *fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    // The XDG rules ignore relative paths.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackUnderHome));
}

QString Paths::applicationSupport()
{
    return xdgFolder("XDG_DATA_HOME", ".local/share") + QLatin1Char('/')
        + QLatin1String(ApplicationFolderName);
}

QString Paths::caches()
{
    return xdgFolder("XDG_CACHE_HOME", ".cache") + QLatin1Char('/')
        + QLatin1String(ApplicationFolderName);
}

QString Paths::logs()
{
    return xdgFolder("XDG_STATE_HOME", ".local/state") + QLatin1Char('/')
        + QLatin1String(ApplicationFolderName) + QStringLiteral("/Logs");
}

QString Paths::config()
{
    return xdgFolder("XDG_CONFIG_HOME", ".config") + QLatin1Char('/')
        + QLatin1String(ApplicationFolderName);
}

bool Paths::makeOwnerOnlyPath(const QString &path, int *error)
{
    const auto fail = [error](int code) {
        if (error)
            *error = code;
        return false;
    };
    const QString clean = QDir::cleanPath(path);
    // Each level in turn, so that no folder the program makes is ever open
    // to others, not even for a moment.
    qsizetype from = 1;
    for (;;) {
        const qsizetype slash = clean.indexOf(QLatin1Char('/'), from);
        const QString part = slash < 0 ? clean : clean.left(slash);
        if (::mkdir(QFile::encodeName(part).constData(), 0700) != 0 && errno != EEXIST)
            return fail(errno);
        if (slash < 0)
            break;
        from = slash + 1;
    }
    struct stat info = {};
    if (::stat(QFile::encodeName(clean).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return fail(ENOTDIR);
    return true;
}

} // namespace tavik
