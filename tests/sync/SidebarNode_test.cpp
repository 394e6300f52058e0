#include "sync/SidebarNode.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

SidebarNodePtr nodeWithChildren(int count)
{
    auto node = std::make_shared<SidebarNode>();
    for (int i = 0; i < count; ++i) {
        auto child = std::make_shared<SidebarNode>();
        child->setNodeKey(QString::number(i));
        node->addChild(child);
    }
    return node;
}

TEST(SidebarNode, badgeIsShownFromZeroUntilUnset)
{
    SidebarNode node;
    EXPECT_FALSE(node.hasBadge());
    EXPECT_EQ(node.badgeValue(), 0);
    node.setBadgeValue(0);
    EXPECT_TRUE(node.hasBadge());
    node.setBadgeValue(40000); // the node itself puts no bound on it
    EXPECT_EQ(node.badgeValue(), 40000);
    node.unsetBadgeValue();
    EXPECT_FALSE(node.hasBadge());
    EXPECT_EQ(node.badgeValue(), 0);
}

TEST(SidebarNode, childAtIndexPastTheEndAnswersTheChildBefore)
{
    struct Case
    {
        int children;
        qint32 index;
        QString expectedKey; // null: nothing
    };
    const Case cases[] = {
        { 3, 0, QStringLiteral("0") }, { 3, 2, QStringLiteral("2") }, { 3, 3, QStringLiteral("2") },
        { 3, 4, QString() },           { 0, 0, QString() },           { 3, -1, QString() },
    };
    for (const Case &c : cases) {
        const SidebarNodePtr child = nodeWithChildren(c.children)->childAtIndex(c.index);
        EXPECT_EQ(child ? child->nodeKey() : QString(), c.expectedKey)
            << c.children << " children, index " << c.index;
    }
}

TEST(SidebarNode, onlyFeedRowsOfTheFeedsSectionAreDraggable)
{
    struct Case
    {
        qint32 type;
        const char *parentKey;
        bool draggable;
    };
    const Case cases[] = {
        { SidebarNode::Leaf, "2", true },
        { SidebarNode::Leaf, "3", false },
        { SidebarNode::Leaf, "user/-/label/News", false },
        { SidebarNode::Folder, "2", false },
        { SidebarNode::SectionWithChildren, "2", false },
    };
    for (const Case &c : cases) {
        SidebarNode node;
        node.setNodeType(c.type);
        node.setParentKey(QString::fromLatin1(c.parentKey));
        EXPECT_EQ(node.isDraggable(), c.draggable) << c.type << " under " << c.parentKey;
    }
}

TEST(SidebarNode, removeChildTakesEveryOccurrence)
{
    SidebarNodePtr parent = nodeWithChildren(2);
    const SidebarNodePtr twice = parent->childAtIndex(0);
    parent->addChild(twice);
    parent->removeChild(twice);
    ASSERT_EQ(parent->numberOfChildren(), 1);
    EXPECT_EQ(parent->childAtIndex(0)->nodeKey(), QStringLiteral("1"));
    EXPECT_EQ(parent->indexOfChild(twice), -1);
}

} // namespace
} // namespace tavik
