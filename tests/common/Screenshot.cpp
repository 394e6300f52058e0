#include "tests/common/Screenshot.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <iostream>

namespace tavik::test {

QString saveScreenshot(QWidget *widget, const QString &name)
{
    const QString folder = QStringLiteral(TAVIK_SCREENSHOT_DIR);
    if (!widget || !QDir().mkpath(folder))
        return QString();
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!widget->grab().save(path, "PNG"))
        return QString();
    std::cout << "Screenshot: " << path.toStdString() << std::endl;
    return path;
}

} // namespace tavik::test
