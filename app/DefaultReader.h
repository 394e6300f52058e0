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
