/*
 * Helpers that keep names from the service or a feed from being read as markup or as menu
 * shortcuts.
 */
#include "reading/ui/PlainText.h"

#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>

namespace tavik::PlainText {

QString toolTip(const QString &text)
{
    // An empty text is returned as it is rather than converted.
    return text.isEmpty() ? text : Qt::convertFromPlainText(text);
}

QString menuText(const QString &text)
{
    return QString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

QString fromMenuText(const QString &text)
{
    return QString(text).replace(QLatin1String("&&"), QLatin1String("&"));
}

void apply(QMessageBox *box)
{
    box->setTextFormat(Qt::PlainText);
    // The informative label is found by its object name; when it is absent, only the main text is
    // made plain.
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
}

} // namespace tavik::PlainText
