#pragma once

#include <QString>

class QWidget;

namespace tavik::test {

// Saves a picture of `widget` (web views included) as "<name>.png" in the
// build tree's "screenshots" folder and prints its path for review. Answers
// the path, or "" when the picture could not be saved.
QString saveScreenshot(QWidget *widget, const QString &name);
// The same of `window` with an open pop-up (a menu) drawn where it shows
// over it: offscreen, pop-ups are windows of their own.
QString saveScreenshotWithPopup(QWidget *window, QWidget *popup, const QString &name);

} // namespace tavik::test
