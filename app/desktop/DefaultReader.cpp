/*
 * Asks xdg-mime which desktop entry handles "feed:" links and sets one, checking each id against a
 * strict pattern and, for any id but the program's own, against the feed handlers found in the
 * applications folders. Every xdg-mime call goes through the Runner given at construction, so the
 * process call can be replaced when the reader is built. The program's own entry is written on
 * demand into the user's writable applications folder before it is made the default, with an Exec
 * line quoted from the running executable.
 */
#include "app/desktop/DefaultReader.h"

#include "app/desktop/XdgTool.h"
#include "app/core/DesktopEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

namespace tavik {

namespace {

// Size cap checked before a desktop file is read whole: 1 << 20 bytes, 1 MiB.
constexpr qint64 MaximumEntrySize = 1 << 20;

} // namespace

const QString DefaultReader::DesktopId = QStringLiteral("org.tavik.Tavik.desktop");
const QString DefaultReader::FeedScheme = QStringLiteral("x-scheme-handler/feed");

std::optional<QString> DefaultReader::runXdgMime(const QStringList &arguments)
{
    return runXdgTool(QStringLiteral("xdg-mime"), arguments);
}

// An empty executable means the running binary's own path, which then starts the written Exec
// line.
DefaultReader::DefaultReader(Runner runner, QString executable)
    : m_runner(std::move(runner))
    , m_executable(executable.isEmpty() ? QCoreApplication::applicationFilePath()
                                        : std::move(executable))
{ }

bool DefaultReader::isDefaultRSSReader() const
{
    const std::optional<QString> handler
        = m_runner({ QStringLiteral("query"), QStringLiteral("default"), FeedScheme });
    // The output is trimmed of surrounding whitespace such as a closing line break, and case is
    // ignored, so "ORG.TAVIK.TAVIK.DESKTOP" counts as ours; a failed run gives no value and
    // answers false.
    return handler && handler->trimmed().compare(DesktopId, Qt::CaseInsensitive) == 0;
}

bool DefaultReader::makeDefaultApp() const
{
    // The entry must exist in some applications folder before xdg-mime is told to use its id.
    if (!isSafeDesktopId(DesktopId) || !ensureDesktopEntry())
        return false;
    return m_runner({ QStringLiteral("default"), DesktopId, FeedScheme }).has_value();
}

DefaultReader::Application DefaultReader::ownApplication()
{
    return { DesktopId, QStringLiteral("Tavik"), QStringLiteral("tavik") };
}

QList<DefaultReader::Application> DefaultReader::feedReaders()
{
    QList<Application> readers;
    QSet<QString> seen;
    // Folders come most important first and `seen` spans them all, so an id is taken from the
    // first folder that holds it; the id is recorded before the file is read, so a later folder's
    // file of that id is skipped even when the first is oversized, unreadable, hidden or not a
    // feed handler.
    for (const QString &folder : applicationFolders()) {
        const QDir root(folder);
        QStringList files;
        QDirIterator it(folder, { QStringLiteral("*.desktop") }, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(root.relativeFilePath(it.next()));
        // Sorting fixes the order within one folder, and with it which file claims a duplicate id,
        // whatever order the directory listing gives.
        files.sort();
        for (const QString &relative : std::as_const(files)) {
            const QString id = DesktopEntry::desktopId(relative);
            if (seen.contains(id))
                continue;
            seen.insert(id);
            QFile file(root.filePath(relative));
            // Entries are small; anything larger is not one.
            if (file.size() > MaximumEntrySize || !file.open(QIODevice::ReadOnly))
                continue;
            const std::optional<DesktopEntry> entry = DesktopEntry::parse(file.readAll());
            if (entry && !entry->hidden && entry->handles(FeedScheme) && isSafeDesktopId(id))
                readers.append({ id, entry->name, entry->icon });
        }
    }
    return readers;
}

QString DefaultReader::currentDefault() const
{
    const std::optional<QString> handler
        = m_runner({ QStringLiteral("query"), QStringLiteral("default"), FeedScheme });
    return handler ? handler->trimmed() : QString();
}

bool DefaultReader::setDefaultReader(const QString &id) const
{
    // Our own id skips the folder search, because makeDefaultApp writes the entry when no folder
    // has it.
    if (id == DesktopId)
        return makeDefaultApp();
    if (!isSafeDesktopId(id))
        return false;
    bool found = false;
    // Only ids that feedReaders offers reach xdg-mime, so an id no folder resolves to a feed
    // handler is refused.
    for (const Application &reader : feedReaders())
        found = found || reader.id == id;
    if (!found)
        return false;
    return m_runner({ QStringLiteral("default"), id, FeedScheme }).has_value();
}

QString DefaultReader::desktopIdForPath(const QString &path)
{
    // Canonical paths resolve symlinks on both sides; a path that does not exist gives an empty
    // string and so no id.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return {};
    for (const QString &folder : applicationFolders()) {
        const QString root = QFileInfo(folder).canonicalFilePath();
        // The slash keeps a sibling such as "/usr/share/applications2/x.desktop" from matching the
        // root "/usr/share/applications".
        if (!root.isEmpty() && canonical.startsWith(root + QLatin1Char('/')))
            return DesktopEntry::desktopId(canonical.mid(root.size() + 1));
    }
    return {};
}

bool DefaultReader::isSafeDesktopId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9._-]+\\.desktop\\z"));
    // The pattern alone would accept a leading '-', which xdg-mime could read as an option, so it
    // is refused separately: "org.tavik.Tavik.desktop" passes, "-x.desktop" and "a b.desktop" do
    // not.
    return !id.startsWith(QLatin1Char('-')) && pattern.match(id).hasMatch();
}

QString DefaultReader::execLine(const QString &program)
{
    // Inside quotes ", `, $ and \ take a backslash; the file's own string
    // escapes are undone first, so every backslash is written twice; % is
    // doubled for field codes.
    QString quoted;
    // Worked example: `/opt/a$b` becomes `"/opt/a\\$b" %u` and `/opt/50%` becomes `"/opt/50%%"
    // %u`; a single backslash is written as four.
    for (const QChar c : program) {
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
        // Any folder holding a file of our id counts, so an entry already present is never
        // overwritten.
        if (QFile::exists(QDir(folder).filePath(DesktopId)))
            return true;
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    // mkpath also succeeds when the folder exists already.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves no partial entry behind.
    QSaveFile file(QDir(folder).filePath(DesktopId));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // NoDisplay keeps this entry out of application menus while it still declares the feed scheme.
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Tavik\n"
                                         "Exec=%1\nIcon=tavik\nTerminal=false\n"
                                         "MimeType=x-scheme-handler/feed;\nNoDisplay=true\n")
                              .arg(execLine(m_executable));
    file.write(entry.toUtf8());
    // The written entry is readable and writable by its owner alone.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.commit();
}

} // namespace tavik
