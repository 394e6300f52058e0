#pragma once

#include <QString>

class QWidget;

namespace tavik::test {

// Saves a picture of `widget` (web views included) as "<name>.png" in the
// build tree's "screenshots" folder and prints its path for review. Answers
// the path, or "" when the picture could not be saved.
QString saveScreenshot(QWidget *widget, const QString &name);

} // namespace tavik::test
