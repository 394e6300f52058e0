#include "data/parsers/ItemIdListParser.h"
#include "data/parsers/PostsParser.h"
#include "data/parsers/SubscriptionParser.h"
#include "tests/data/ArticleFields.h"

#include <gtest/gtest.h>

// Replies reach the parsers as UTF-8 (they are checked to be before they are
// parsed), whatever their XML declaration says; read any other way, their
// text comes out garbled or not at all, and the items are either stored
// wrong or asked for on every pass. Line ends inside CDATA read as XML reads
// them everywhere else.

using namespace tavik;

namespace {

// Non-ASCII text of two, three and four bytes, in element text and in CDATA
// with every kind of line end.
const QByteArray kText = "Caf\xc3\xa9 \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x98\x80";
const QString kTextRead
    = QStringLiteral("Caf\u00e9 \u6771\u4eac ") + QString::fromUcs4(U"\U0001F600");
const QByteArray kCdata = "<![CDATA[a\r\nb\rc\n\r\nd]]>";
const QString kCdataRead = QStringLiteral("a\nb\nc\n\nd");

QByteArray declared(const char *encoding, const QByteArray &body)
{
    if (encoding == nullptr)
        return body;
    return QByteArray("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\n" + body;
}

QByteArray itemReply()
{
    const auto entry = [](const char *id, const QByteArray &title, const QByteArray &content) {
        return "<entry><id>tag:google.com,2005:reader/item/" + QByteArray(id) + "</id><title>"
            + title + "</title><content type=\"html\">" + content + "</content><author><name>"
            + kText + "</name></author></entry>";
    };
    return "<feed xmlns=\"http://www.w3.org/2005/Atom\" "
           "xmlns:gr=\"http://www.google.com/schemas/reader/atom/\"><gr:continuation>"
        + kText + "</gr:continuation>" + entry("00000000000000a1", kText, kText)
        + entry("00000000000000a2", kCdata, kCdata) + "</feed>";
}

QByteArray stateChangeListing()
{
    const auto item = [](const char *id, const QByteArray &stream) {
        return QByteArray("<object><number name=\"id\">") + id
            + "</number><number name=\"timestampUsec\">7</number>"
              "<list name=\"directStreamIds\"><string>"
            + stream + "</string></list></object>";
    };
    return "<object><list name=\"itemRefs\">" + item("1", "user/-/label/" + kText)
        + item("2", "user/-/label/" + kCdata) + "</list></object>";
}

QByteArray subscriptionList()
{
    const auto entry = [](const char *id, const QByteArray &title) {
        return QByteArray("<object><string name=\"id\">feed/http://") + id
            + "/</string><string name=\"title\">" + title
            + "</string><number name=\"firstitemmsec\">1</number></object>";
    };
    return "<object><list name=\"subscriptions\">" + entry("a.example", kText)
        + entry("b.example", kCdata) + "</list></object>";
}

QList<QStringList> fieldsOf(const QList<ArticlePtr> &articles)
{
    QList<QStringList> fields;
    for (const ArticlePtr &article : articles)
        fields.append(test::articleFields(*article));
    return fields;
}

QStringList titlesOf(const QList<SubscriptionObjectPtr> &subscriptions)
{
    QStringList titles;
    for (const SubscriptionObjectPtr &subscription : subscriptions)
        titles.append(subscription->title());
    return titles;
}

} // namespace

TEST(ReplyEncodings, repliesReadAsUtf8WhateverTheirDeclarationNames)
{
    const auto self = [] { return QStringLiteral("01234567890123456789"); };
    const QList<ArticlePtr> items = PostsParser().parseXML(itemReply());
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->title(), kTextRead);
    EXPECT_EQ(items[0]->content(), kTextRead);
    EXPECT_EQ(items[0]->author(), kTextRead);
    EXPECT_EQ(items[0]->contid(), kTextRead);
    // The title is flattened to one line, the content kept as it reads.
    EXPECT_EQ(items[1]->title(), QStringLiteral("a b c  d"));
    EXPECT_EQ(items[1]->content(), kCdataRead);
    const QList<QStringList> itemFields = fieldsOf(items);

    const QList<StateChange> changes
        = ItemIdListParser::parseStateChanges(stateChangeListing(), self);
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0].action, kTextRead);
    EXPECT_EQ(changes[1].action, kCdataRead);

    const QStringList titles = titlesOf(SubscriptionParser().parseXML(subscriptionList()));
    EXPECT_EQ(titles, QStringList({ kTextRead, kCdataRead }));

    for (const char *encoding :
         { "UTF-8", "ISO-8859-1", "windows-1252", "US-ASCII", "UTF-16", "UTF-16LE", "UCS-2",
           "UTF-32", "IBM037", "KOI8-R", "Shift_JIS", "x-no-such-encoding" }) {
        SCOPED_TRACE(encoding);
        const QByteArray item = declared(encoding, itemReply());
        EXPECT_EQ(fieldsOf(PostsParser().parseXML(item)), itemFields);
        EXPECT_EQ(fieldsOf(PostsParser().parseXMLFromTree(item)), itemFields);

        const QByteArray listing = declared(encoding, stateChangeListing());
        EXPECT_EQ(ItemIdListParser::parseStateChanges(listing, self), changes);
        EXPECT_EQ(ItemIdListParser::parseStateChangesFromTree(listing, self), changes);

        EXPECT_EQ(titlesOf(SubscriptionParser().parseXML(declared(encoding, subscriptionList()))),
                  titles);
    }
}
