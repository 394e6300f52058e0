/*
 * Writes PNG pictures of widgets into the screenshot folder for later review. Both public
 * functions grab pixels and pass them to one saver, which makes the folder, writes the file and
 * prints its path.
 */
#include "tests/common/Screenshot.h"

#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <iostream>

namespace tavik::test {

namespace {

QString savePicture(const QPixmap &picture, const QString &name)
{
    const QString folder = QStringLiteral(TAVIK_SCREENSHOT_DIR);
    if (picture.isNull() || !QDir().mkpath(folder))
        return QString();
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!picture.save(path, "PNG"))
        return QString();
    std::cout << "Screenshot: " << path.toStdString() << std::endl;
    return path;
}

} // namespace

QString saveScreenshot(QWidget *widget, const QString &name)
{
    return widget ? savePicture(widget->grab(), name) : QString();
}

QString saveScreenshotWithPopup(QWidget *window, QWidget *popup, const QString &name)
{
    if (!window || !popup)
        return QString();
    QPixmap picture = window->grab();
    QPainter painter(&picture);
    // The pop-up's top-left corner goes from the pop-up's coordinates to global ones and then into
    // the window's, so it lands where it shows on screen.
    painter.drawPixmap(window->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab());
    // Painting must end before the pixmap is handed on to be saved.
    painter.end();
    return savePicture(picture, name);
}

} // namespace tavik::test
