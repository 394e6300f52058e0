#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace tavik {

// The desktop's web browser by name, for the menus: asked once of
// xdg-settings (fixed arguments, never a shell) off the main thread, then
// read from its desktop entry. Empty until known and when there is none.
class DefaultBrowser
{
public:
    // Runs xdg-settings with these arguments: its output, or none.
    using Runner = std::function<std::optional<QString>(const QStringList &arguments)>;
    static std::optional<QString> runXdgSettings(const QStringList &arguments);

    explicit DefaultBrowser(Runner runner = &DefaultBrowser::runXdgSettings);

    // Starts the one look-up on a worker.
    void lookUp();
    // Any thread.
    QString getDefaultBrowser() const;

    // The look-up itself: the entry's name from the applications folders.
    static QString nameFor(const Runner &runner, const QStringList &applicationFolders);

private:
    struct Shared;
    Runner m_runner;
    std::shared_ptr<Shared> m_shared;
};

} // namespace tavik
