#pragma once

#include "reading/ui/DownloadWindow.h"

#include <QDBusConnection>
#include <functional>

namespace tavik {

// The downloads window's ways to the desktop over the session bus: the file
// manager shows a file selected in its folder, the previewer shows a file
// and closes again on the next request. Where neither service answers, the
// folder or the file opens in the desktop's default application.
class DownloadDesktop
{
public:
    // `openLocal` opens a file or folder in its default application
    // (QDesktopServices when empty).
    static DownloadWindow::Desktop onBus(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                         std::function<void(const QString &path)> openLocal = {});
};

} // namespace tavik
