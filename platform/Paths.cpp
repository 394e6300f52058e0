#include "platform/Paths.h"

#include <QDir>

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

} // namespace tavik
