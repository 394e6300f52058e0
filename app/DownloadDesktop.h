#pragma once

#include "reading/ui/DownloadWindow.h"

#include <QDBusConnection>

namespace tavik {

// The downloads window's ways to the desktop over the session bus: the file
// manager shows a file selected in its folder, the previewer shows a file
// and closes again on the next request. Where neither service answers, the
// folder or the file opens in the desktop's default application.
class DownloadDesktop
{
public:
    static DownloadWindow::Desktop onBus(const QDBusConnection &bus
                                         = QDBusConnection::sessionBus());
};

} // namespace tavik
