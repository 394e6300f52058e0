/*
 * Finds the name of the desktop's default web browser once, on a worker thread, and hands it to
 * callers on any thread. lookUp sets a started flag under the shared mutex, so only the first call
 * starts a worker. That worker runs nameFor with the runner and the application folders, then
 * stores the result. Both the object and the worker hold the shared state through a shared_ptr, so
 * the worker can finish after the object is gone. Until then, getDefaultBrowser returns an empty
 * string.
 */
#include "app/tabs/DefaultBrowser.h"

#include "app/desktop/DefaultReader.h"
#include "app/desktop/XdgTool.h"
#include "platform/ThreadRegistry.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <mutex>

namespace tavik {

// Guarded by its mutex: the name the worker found and whether a look-up has begun.
struct DefaultBrowser::Shared
{
    mutable std::mutex mutex;
    QString name;
    bool started = false;
};

// The default runner: xdg-settings through runXdgTool.
std::optional<QString> DefaultBrowser::runXdgSettings(const QStringList &arguments)
{
    return runXdgTool(QStringLiteral("xdg-settings"), arguments);
}

DefaultBrowser::DefaultBrowser(Runner runner)
    : m_runner(std::move(runner))
    , m_shared(std::make_shared<Shared>())
{ }

void DefaultBrowser::lookUp()
{
    {
        // Testing and setting the flag under one lock means two racing calls start only one
        // worker.
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->started)
            return;
        m_shared->started = true;
    }
    ThreadRegistry::instance().startWorker(
        QStringLiteral("defaultBrowser"), [shared = m_shared, runner = m_runner] {
            const QString name = nameFor(runner, DefaultReader::applicationFolders());
            std::lock_guard lock(shared->mutex);
            shared->name = name;
        });
}

QString DefaultBrowser::getDefaultBrowser() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->name;
}

QString DefaultBrowser::nameFor(const Runner &runner, const QStringList &applicationFolders)
{
    const std::optional<QString> answer
        = runner({ QStringLiteral("get"), QStringLiteral("default-web-browser") });
    const QString id = answer ? answer->trimmed() : QString();
    // The answer names a file in the applications folders, nothing else.
    if (!DefaultReader::isSafeDesktopId(id))
        return {};
    // Folders are tried in order and the first one holding the file decides; an entry without a
    // Name gives an empty string rather than a later folder's name.
    for (const QString &folder : applicationFolders) {
        const QString path = QDir(folder).filePath(id);
        if (!QFile::exists(path))
            continue;
        QSettings entry(path, QSettings::IniFormat);
        entry.beginGroup(QStringLiteral("Desktop Entry"));
        const QVariant name = entry.value(QStringLiteral("Name"));
        // A name with a comma reads back as a list.
        return name.typeId() == QMetaType::QStringList
            ? name.toStringList().join(QStringLiteral(", "))
            : name.toString();
    }
    return {};
}

} // namespace tavik
