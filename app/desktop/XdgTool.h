#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace tavik {

// Runs one of the desktop's xdg tools (xdg-mime, xdg-settings) with fixed
// arguments, never through a shell: its output, or none when it could not
// run, failed or took longer than ten seconds.
std::optional<QString> runXdgTool(const QString &program, const QStringList &arguments);

} // namespace tavik
