/*
 * Builds the desktop callbacks of the download window on a D-Bus connection: opening a file,
 * showing it in the file manager, and toggling a previewer. Each bus call is made asynchronously
 * with a five-second timeout. When the bus is unconnected or the call fails, a fallback opens the
 * file or its folder locally. The local opener defaults to QDesktopServices.
 */
#include "app/tabs/DownloadDesktop.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <memory>

namespace tavik {

namespace {

// The bus may be slow or the service missing: nothing waits for the answer,
// and `fallback` runs when the call fails.
void callOrElse(QDBusConnection bus, const QDBusMessage &call, std::function<void()> fallback)
{
    // On an unconnected bus the fallback runs at once, on the caller's thread, before this
    // returns.
    if (!bus.isConnected()) {
        if (fallback)
            fallback();
        return;
    }
    // The watcher deletes itself after the answer; an error, including the 5000 ms timeout, runs
    // the fallback.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [fallback = std::move(fallback)](QDBusPendingCallWatcher *done) {
                         if (done->isError() && fallback)
                             fallback();
                         done->deleteLater();
                     });
}

void openWithDesktop(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace

DownloadWindow::Desktop DownloadDesktop::onBus(const QDBusConnection &bus,
                                               std::function<void(const QString &)> openLocal)
{
    // Without a given opener, paths are opened through the desktop's URL handler.
    if (!openLocal)
        openLocal = openWithDesktop;
    DownloadWindow::Desktop desktop;
    desktop.openFile = openLocal;
    desktop.showInFileManager = [bus, openLocal](const QString &path) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // ShowItems takes a list of file URIs and a startup id, sent empty here.
        call << QStringList { QUrl::fromLocalFile(path).toString() } << QString();
        // If the file manager does not answer, the containing folder is opened instead; for
        // example, /tmp/a.pdf opens /tmp.
        callOrElse(bus, call, [openLocal, path] { openLocal(QFileInfo(path).absolutePath()); });
    };
    // The previewer is a toggle: the next request closes what the last one
    // showed.
    auto shown = std::make_shared<bool>(false);
    desktop.togglePreview = [bus, shown, openLocal](const QString &path) {
        const QString service = QStringLiteral("org.gnome.NautilusPreviewer");
        const QString object = QStringLiteral("/org/gnome/NautilusPreviewer");
        // A second request closes the previewer and clears the flag; a failed Close has no
        // fallback.
        if (*shown) {
            *shown = false;
            callOrElse(
                bus,
                QDBusMessage::createMethodCall(service, object, service, QStringLiteral("Close")),
                nullptr);
            return;
        }
        *shown = true;
        QDBusMessage call
            = QDBusMessage::createMethodCall(service, object, service, QStringLiteral("ShowFile"));
        call << QUrl::fromLocalFile(path).toString() << 0 << false;
        // If ShowFile fails, the flag is reset and the file is opened locally, so the next request
        // tries to show it again.
        callOrElse(bus, call, [shown, openLocal, path] {
            *shown = false;
            openLocal(path);
        });
    };
    return desktop;
}

} // namespace tavik
