/*
 * Checks how ReaderItemReplies renders one sample item as Atom categories and as JSON items. The
 * fixture builds an account with a user, one friend and one feed, plus an item that is starred, in
 * a label named "Tech/Gadgets", read-state locked and shared by that friend. Each test renders
 * that item through the account and checks its terms against the user's and the friend's ids.
 */
#include "support/JSON/SBJson.h"
#include "tools/ReaderItemReplies.h"

#include <gtest/gtest.h>

using namespace tavik;

namespace {

const QString kUser = QStringLiteral("14283629154763728391");
const QString kFriend = QStringLiteral("08123456789012345678");

// One subscribed feed with one item: starred, in a label whose name holds
// "/", locked, and shared by a friend.
class ItemReplies : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The user's and the friend's ids are the prefixes the tests match the terms against.
        m_account.user() = { kUser, QStringLiteral("Ada"), QStringLiteral("ada@example.com") };
        m_account.friends().append({ kFriend, QStringLiteral("Bob"), QStringLiteral("Dublin") });
        SampleFeed feed;
        feed.streamId = QStringLiteral("feed/http://a.example/rss");
        feed.title = QStringLiteral("A");
        feed.htmlUrl = QStringLiteral("http://a.example/");
        feed.sortId = ReaderAccount::sortIdFor(feed.streamId);
        m_account.feeds().append(feed);

        m_item.id = 42;
        m_item.streamId = feed.streamId;
        m_item.title = QStringLiteral("T");
        m_item.crawlUsec = 1700000000LL * 1000000;
        m_item.readStateLocked = true;
        m_item.streams.insert(QStringLiteral("state/com.google/starred"), m_item.crawlUsec);
        // A label name holding "/" checks that the label keeps its whole name and is not cut at
        // the slash.
        m_item.streams.insert(QStringLiteral("label/Tech/Gadgets"), m_item.crawlUsec);
        m_item.shares.append({ kFriend, m_item.crawlUsec });
    }

    ReaderAccount m_account;
    SampleItem m_item;
};

} // namespace

TEST_F(ItemReplies, atomCategoriesLabelALabelWithItsWholeName)
{
    QHash<QString, QString> labelByTerm;
    // categories() yields term and label pairs; keying them by term lets each expected term be
    // looked up on its own.
    for (const auto &[term, label] : ReaderItemReplies::categories(m_account, m_item))
        labelByTerm.insert(term, label);
    const QString own = QStringLiteral("user/%1/").arg(kUser);
    EXPECT_EQ(labelByTerm.value(own + QStringLiteral("label/Tech/Gadgets")),
              QStringLiteral("Tech/Gadgets"));
    EXPECT_EQ(labelByTerm.value(own + QStringLiteral("state/com.google/starred")),
              QStringLiteral("starred"));
    // The friend's share shows as a broadcast term under the friend's id, not the user's.
    EXPECT_EQ(labelByTerm.value(QStringLiteral("user/%1/state/com.google/broadcast").arg(kFriend)),
              QStringLiteral("broadcast"));
}

TEST_F(ItemReplies, jsonItemsCarryOnlyTheUsersOwnTermsAndABooleanLock)
{
    const QVariantMap item = JSONValue(ReaderItemReplies::itemsJson(m_account, { &m_item },
                                                                    QStringLiteral("http://s")))
                                 .toMap()
                                 .value(QStringLiteral("items"))
                                 .toList()
                                 .value(0)
                                 .toMap();
    const QStringList terms = item.value(QStringLiteral("categories")).toStringList();
    ASSERT_FALSE(terms.isEmpty());
    // Unlike the Atom categories, every JSON term must start with the user's prefix, so the
    // friend's share appears as the user's own broadcast-friends state.
    for (const QString &term : terms)
        EXPECT_TRUE(term.startsWith(QStringLiteral("user/%1/").arg(kUser))) << term.toStdString();
    EXPECT_TRUE(
        terms.contains(QStringLiteral("user/%1/state/com.google/broadcast-friends").arg(kUser)));
    // The lock must come out as a JSON boolean, not a number or string, and true as SetUp set it.
    EXPECT_EQ(item.value(QStringLiteral("isReadStateLocked")).typeId(), QMetaType::Bool);
    EXPECT_TRUE(item.value(QStringLiteral("isReadStateLocked")).toBool());
}
