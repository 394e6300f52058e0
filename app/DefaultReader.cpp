#include "app/DefaultReader.h"

#include "app/XdgTool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace tavik {

// The id of the desktop entry that xdg-mime is asked about and told to use.
const QString DefaultReader::DesktopId = QStringLiteral("org.tavik.Tavik.desktop");
const QString DefaultReader::FeedScheme = QStringLiteral("x-scheme-handler/feed");

std::optional<QString> DefaultReader::runXdgMime(const QStringList &arguments)
{
    return runXdgTool(QStringLiteral("xdg-mime"), arguments);
}

DefaultReader::DefaultReader(Runner runner, QString executable)
    : m_runner(std::move(runner))
    , m_executable(executable.isEmpty() ? QCoreApplication::applicationFilePath()
                                        : std::move(executable))
{ }

bool DefaultReader::isDefaultRSSReader() const
{
    const std::optional<QString> handler
        = m_runner({ QStringLiteral("query"), QStringLiteral("default"), FeedScheme });
    // xdg-mime's output ends in a newline, hence the trim; a failed run counts as not default.
    return handler && handler->trimmed().compare(DesktopId, Qt::CaseInsensitive) == 0;
}

bool DefaultReader::makeDefaultApp() const
{
    // A desktop entry must exist before xdg-mime can make it the default.
    if (!isSafeDesktopId(DesktopId) || !ensureDesktopEntry())
        return false;
    return m_runner({ QStringLiteral("default"), DesktopId, FeedScheme }).has_value();
}

bool DefaultReader::isSafeDesktopId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9._-]+\\.desktop\\z"));
    // A leading '-' would read as an option to xdg-mime; \A and \z make the pattern match the
    // whole id.
    return !id.startsWith(QLatin1Char('-')) && pattern.match(id).hasMatch();
}

QString DefaultReader::execLine(const QString &program)
{
    // Inside quotes ", `, $ and \ take a backslash; the file's own string
    // escapes are undone first, so every backslash is written twice; % is
    // doubled for field codes.
    QString quoted;
    for (const QChar c : program) {
        // Example: /opt/a$b%c becomes "/opt/a\\$b%%c" %u, and a single backslash in the path
        // becomes four.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
            quoted += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\\'))
            quoted += QStringLiteral("\\\\\\");
        else if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    return QLatin1Char('"') + quoted + QStringLiteral("\" %u");
}

QStringList DefaultReader::applicationFolders()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

bool DefaultReader::ensureDesktopEntry() const
{
    for (const QString &folder : applicationFolders()) {
        // An entry in any applications folder is enough; nothing is written then.
        if (QFile::exists(QDir(folder).filePath(DesktopId)))
            return true;
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    // QSaveFile replaces the file only on commit(), so a failed write leaves no partial entry.
    QSaveFile file(QDir(folder).filePath(DesktopId));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Tavik\n"
                                         "Exec=%1\nIcon=tavik\nTerminal=false\n"
                                         "MimeType=x-scheme-handler/feed;\nNoDisplay=true\n")
                              .arg(execLine(m_executable));
    file.write(entry.toUtf8());
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.commit();
}

} // namespace tavik
