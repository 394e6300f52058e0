#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace tavik {

// Runs one of the desktop's xdg tools (xdg-mime, xdg-settings) with fixed
// arguments, never through a shell: its output, or none when it could not
// run, failed or took longer than ten seconds. A stop of the calling thread
// (interruption requested, its event loops told to exit: the thread
// registry's stop) ends the tool and answers none at once. On a worker
// thread; the wait runs an event loop of its own.
std::optional<QString> runXdgTool(const QString &program, const QStringList &arguments);

} // namespace tavik
