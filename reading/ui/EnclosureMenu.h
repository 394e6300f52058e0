#pragma once

#include "data/records/Article.h"

#include <QList>
#include <QString>
#include <functional>

class QIcon;
class QMenu;
class QWidget;

namespace tavik {

// The enclosure menu of the article view: one item per enclosure of the
// selected article, in the enclosure dictionary's order, tagged by position.
class EnclosureMenu
{
public:
    struct Item
    {
        QString title; // the name shortened to 25 characters in the middle
        QString fileName; // the name as stored, for its icon
        int tag = 0;
        bool operator==(const Item &) const = default;
    };

    // The desktop's icon for the name's kind of file, when it has one.
    static QIcon iconForName(const QString &fileName);

    // The items for an article; empty without enclosures.
    static QList<Item> items(const Article &article);

    // Opens the menu over `view` at the pointer. `loadEnclosure` receives
    // the chosen item's tag; without one (no downloads yet) every item is
    // shown disabled, also for a single enclosure. With one, a single
    // enclosure is loaded at once and no menu opens. Answers the menu opened
    // (deleted when it closes), or null.
    static QMenu *showMenuForEnclosures(const ArticlePtr &article, QWidget *view,
                                        const std::function<void(int tag)> &loadEnclosure);
};

} // namespace tavik
