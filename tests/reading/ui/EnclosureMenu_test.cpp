/*
 * Tests the enclosure menu helpers. items lists an article's enclosures in name order, with long
 * names shortened in the middle and each entry tagged by its position. showMenuForEnclosures
 * either builds a menu, loads a single enclosure directly, or returns null. When a load callback
 * is given, it receives the tag of the chosen enclosure.
 */
#include "reading/ui/EnclosureMenu.h"

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <gtest/gtest.h>

using namespace tavik;

namespace {

// hasEnclosures is set alongside the map, so an empty map gives an article with no enclosures at
// all.
ArticlePtr withEnclosures(const QMap<QString, QString> &enclosures)
{
    ArticlePtr article = Article::create();
    article->setEnclosures(std::make_shared<ArticleEnclosures>(enclosures));
    article->setHasEnclosures(!enclosures.isEmpty());
    return article;
}

// Collects each action's data as an int, which is the tag that load receives.
QList<int> tagsOf(const QMenu &menu)
{
    QList<int> tags;
    for (const QAction *action : menu.actions())
        tags.append(action->data().toInt());
    return tags;
}

} // namespace

TEST(EnclosureMenu, itemsAreTheNamesShortenedInTheMiddleAndTaggedByPosition)
{
    // The 44-character name is shortened to its first 12 characters, an ellipsis, and its last 13
    // (9 "b" plus ".mp3"), which makes 26 in all.
    const QString longName = QString(20, 'a') + QString(20, 'b') + ".mp3"; // 44 characters
    const ArticlePtr article = withEnclosures({ { "b.pdf", "http://example.com/b.pdf" },
                                                { longName, "http://example.com/long.mp3" },
                                                { "a.jpg", "http://example.com/a.jpg" } });
    // The order is by name, not by how the pairs were written: "a.jpg" sorts before the long
    // "aaa…" name, which sorts before "b.pdf". The tags 0, 1 and 2 follow that order.
    const QList<EnclosureMenu::Item> items = EnclosureMenu::items(*article);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items.at(0), (EnclosureMenu::Item { "a.jpg", "a.jpg", 0 }));
    EXPECT_EQ(items.at(1),
              (EnclosureMenu::Item { QString(12, 'a') + QChar(0x2026) + QString(9, 'b') + ".mp3",
                                     longName, 1 }));
    EXPECT_EQ(items.at(2), (EnclosureMenu::Item { "b.pdf", "b.pdf", 2 }));
    EXPECT_TRUE(EnclosureMenu::items(*withEnclosures({})).isEmpty());
    EXPECT_TRUE(EnclosureMenu::items(*Article::create()).isEmpty());
}

// With no load callback, a menu is still shown, but its items are disabled, even when there is
// only one enclosure.
TEST(EnclosureMenu, withoutDownloadsEveryItemShowsDisabledEvenASingleOne)
{
    QWidget view;
    QMenu *menu = EnclosureMenu::showMenuForEnclosures(
        withEnclosures({ { "a.mp3", "http://example.com/a.mp3" } }), &view, {});
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), "Contextual Menu");
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_FALSE(menu->actions().first()->isEnabled());
    menu->close();

    // With no enclosures, or no article at all, no menu is made.
    EXPECT_EQ(EnclosureMenu::showMenuForEnclosures(withEnclosures({}), &view, {}), nullptr);
    EXPECT_EQ(EnclosureMenu::showMenuForEnclosures(nullptr, &view, {}), nullptr);
}

TEST(EnclosureMenu, withDownloadsOneEnclosureLoadsAtOnceAndSeveralAsk)
{
    QWidget view;
    QList<int> loaded;
    const auto load = [&loaded](int tag) { loaded.append(tag); };

    // With a load callback and exactly one enclosure, it loads tag 0 at once and returns no menu.
    EXPECT_EQ(EnclosureMenu::showMenuForEnclosures(
                  withEnclosures({ { "a.mp3", "http://example.com/a.mp3" } }), &view, load),
              nullptr);
    EXPECT_EQ(loaded, QList<int> { 0 });

    loaded.clear();
    QMenu *menu = EnclosureMenu::showMenuForEnclosures(
        withEnclosures(
            { { "a.mp3", "http://example.com/a.mp3" }, { "b.mp3", "http://example.com/b.mp3" } }),
        &view, load);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(tagsOf(*menu), (QList<int> { 0, 1 }));
    EXPECT_TRUE(menu->actions().at(1)->isEnabled());
    // Triggering the second action passes its tag, 1, to load.
    menu->actions().at(1)->trigger();
    EXPECT_EQ(loaded, QList<int> { 1 });
    menu->close();
}
