/*
 * Builds a popup menu of an article's enclosures, one action per name, each with its file-type
 * icon, its title shortened in the middle and its position as tag. When a loader is given, a
 * single enclosure skips the menu and loads at once; without a loader, every action is disabled.
 * The menu deletes itself when closed, and triggering an action calls the loader with that
 * action's tag.
 */
#include "reading/ui/EnclosureMenu.h"

#include "reading/TextTruncation.h"
#include "reading/ui/PlainText.h"

#include <QCoreApplication>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QMimeDatabase>

namespace tavik {

namespace {

constexpr quint32 MenuTitleLength = 25;
// Passed to truncateString as the mode that cuts from the middle of the name.
constexpr qint32 EllipsisInTheMiddle = 1;

} // namespace

QIcon EnclosureMenu::iconForName(const QString &fileName)
{
    // Static, so the database is built once and reused across calls.
    static const QMimeDatabase mimeTypes;
    const QMimeType type = mimeTypes.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    // Falls back to the generic family icon when the theme lacks the specific one.
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
}

QList<EnclosureMenu::Item> EnclosureMenu::items(const Article &article)
{
    QList<Item> items;
    const ArticleEnclosuresPtr enclosures = article.enclosures();
    if (!enclosures)
        return items;
    int tag = 0;
    // Tags follow the order of the map's keys, starting at 0, so a tag is the name's position in
    // that order.
    for (const QString &name : enclosures->toMap().keys()) {
        QString title = name;
        truncateString(title, MenuTitleLength, EllipsisInTheMiddle);
        items.append({ title, name, tag++ });
    }
    return items;
}

QMenu *EnclosureMenu::showMenuForEnclosures(const ArticlePtr &article, QWidget *view,
                                            const std::function<void(int tag)> &loadEnclosure)
{
    const QList<Item> entries = article ? items(*article) : QList<Item>();
    if (entries.isEmpty())
        return nullptr;
    // With exactly one enclosure, tag 0 is loaded directly.
    if (entries.size() == 1 && loadEnclosure) {
        loadEnclosure(0);
        return nullptr;
    }
    auto *menu = new QMenu(QCoreApplication::translate("EnclosureMenu", "Contextual Menu"), view);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const Item &entry : entries) {
        QAction *action
            = menu->addAction(iconForName(entry.fileName), PlainText::menuText(entry.title));
        action->setData(entry.tag);
        action->setEnabled(bool(loadEnclosure));
        if (loadEnclosure) {
            const int tag = entry.tag;
            // The menu is the connection's context, so the connection ends when the menu is
            // deleted; the lambda holds its own copy of the loader.
            QObject::connect(action, &QAction::triggered, menu,
                             [loadEnclosure, tag] { loadEnclosure(tag); });
        }
    }
    menu->popup(QCursor::pos());
    return menu;
}

} // namespace tavik
