#pragma once

#include <QString>

class QLabel;
class QMessageBox;

namespace tavik {

// Names from the service or a feed (titles, authors, folder names, page
// titles) are the user's to read, never markup: a label in automatic format
// would load an <img> from a feed's title, and a tooltip or a menu item would
// render it or turn "&" into a shortcut.
namespace PlainText {

// The tooltip form: tooltips render rich text whenever it looks like markup.
QString toolTip(const QString &text);
// Menu items and tab titles: every "&" doubled so that it shows as itself.
QString menuText(const QString &text);
// The name back from an item's text made by menuText.
QString fromMenuText(const QString &text);
// A message box whose texts show as written (the informative text has no
// format of its own to set: call this after setting it).
void apply(QMessageBox *box);

} // namespace PlainText

} // namespace tavik
