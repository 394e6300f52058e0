#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tavik {

// Whether the program is the desktop's handler of "feed:" links, and making
// it so, through xdg-mime with fixed arguments (never a shell).
class DefaultReader
{
public:
    static const QString DesktopId;
    static const QString FeedScheme;

    // Runs xdg-mime with these arguments: its output, or none when it failed.
    using Runner = std::function<std::optional<QString>(const QStringList &arguments)>;
    static std::optional<QString> runXdgMime(const QStringList &arguments);

    explicit DefaultReader(Runner runner = &DefaultReader::runXdgMime,
                           QString executable = QString());

    bool isDefaultRSSReader() const;
    // Writes a desktop entry first when no applications folder holds ours
    // (a run from the build tree). False when nothing could be set.
    bool makeDefaultApp() const;

    // A desktop entry that takes feed links.
    struct Application
    {
        QString id;
        QString name;
        QString icon;
    };
    // The program's own entry, whether or not a folder holds it.
    static Application ownApplication();
    // The entries of the applications folders that take feed links; where
    // two folders hold one id the first (most important) wins.
    static QList<Application> feedReaders();
    // The desktop's current handler of feed links; empty when none.
    QString currentDefault() const;
    // Makes an entry of the applications folders the handler; false for an
    // unsafe id, one no folder holds, or when xdg-mime failed. Our own id
    // writes our entry first where needed.
    bool setDefaultReader(const QString &id) const;
    // The id of a desktop file inside an applications folder; empty outside.
    static QString desktopIdForPath(const QString &path);

    // Only such ids are handed to xdg-mime.
    static bool isSafeDesktopId(const QString &id);
    // The Exec line for a program path, quoted as desktop entries require.
    static QString execLine(const QString &program);
    // The applications folders, most important first.
    static QStringList applicationFolders();

private:
    bool ensureDesktopEntry() const;

    Runner m_runner;
    QString m_executable;
};

} // namespace tavik
