/*
 * Tests FeedEntries::find, which scans the raw bytes of a feed reply for the byte offsets where
 * the document element's entry children start, along with the root's name and the offset just past
 * its start tag. The cases put lookalike markup in declarations, comments, processing
 * instructions, CDATA, document type subsets and quoted attribute values, and break or cut the
 * markup. Entries must still be found after broken markup and none after the document element
 * ends. On a well-formed reply the count is checked against what XmlDocument's reader visits.
 */
#include "data/parsers/FeedEntries.h"
#include "data/parsers/XmlDocument.h"

#include <gtest/gtest.h>

using namespace tavik;

namespace {

// The bytes at each entry start FeedEntries finds, as many as the start tag
// expected there has (16 past those expected).
QList<QByteArray> entryTagsFound(const QByteArray &reply, const QList<QByteArray> &expected)
{
    // Each start is a byte offset into reply.
    const QList<qsizetype> starts = FeedEntries::find(reply).starts;
    QList<QByteArray> tags;
    for (qsizetype at = 0; at < starts.size(); ++at)
        tags.append(reply.mid(starts.at(at), at < expected.size() ? expected.at(at).size() : 16));
    return tags;
}

} // namespace

// Markup that only looks like an entry is passed over, and broken markup
// does not lose the entries after it.
TEST(FeedEntries, findsTheDocumentElementsEntryChildrenWhereverTheMarkupMisleads)
{
    // Each case gives a trace name, the reply, and the expected entry start tags in order. Only
    // direct children named exactly entry count: nested entries, entryway and atom:entry do not,
    // and nothing after the first document element counts.
    const struct
    {
        const char *name;
        QByteArray reply;
        QList<QByteArray> entries;
    } cases[] = {
        { "plain",
          "<feed><entry a='1'>x</entry><entry/><entry\n>y</entry></feed>",
          { "<entry a='1'>", "<entry/>", "<entry\n>" } },
        { "declaration, comment, PI and CDATA",
          "<?xml version=\"1.0\"?><!-- <entry> --><feed><?p <entry>?><!--<entry 1>-->"
          "<entry i='1'><![CDATA[</entry><entry x>]]></entry></feed>",
          { "<entry i='1'>" } },
        { "document type with an internal subset",
          "<!DOCTYPE feed [<!ENTITY e \"]><entry>\"><!-- ' ]> --><!ENTITY f '>'>]>"
          "<feed><entry i='1'>&e;</entry></feed>",
          { "<entry i='1'>" } },
        { "a \">\" and \"/>\" in attribute values",
          "<feed><entry a=\"x>y\" b='/>'><link href='>'/></entry><entry i='2'/></feed>",
          { "<entry a=\"x>y\" b='/>'>", "<entry i='2'/>" } },
        { "entries nested deeper, other names",
          "<feed><entry i='1'><content><entry/></content>"
          "</entry><entryway/><atom:entry/><x><entry/></x><entry i='2'/></feed>",
          { "<entry i='1'>", "<entry i='2'/>" } },
        { "a tag broken by \"<\"",
          "<feed><entry i='1'><b k=\"v</entry><entry i='2'>z</entry></feed>",
          { "<entry i='1'>", "<entry i='2'>" } },
        { "an entry's children left open",
          "<feed><entry i='1'><p><b>t</entry>"
          "<entry i='2'></q></entry><entry i='3'/></feed>",
          { "<entry i='1'>", "<entry i='2'>", "<entry i='3'/>" } },
        { "nothing after the document element",
          "<feed><entry i='1'/></feed><entry i='2'/><feed><entry i='3'/></feed>",
          { "<entry i='1'/>" } },
        { "a stray \"<\" in text",
          "<feed><entry i='1'>a < b</entry><entry i='2'/></feed>",
          { "<entry i='1'>", "<entry i='2'/>" } },
        { "cut in a comment", "<feed><entry i='1'/><!-- <entry i='2'/>", { "<entry i='1'/>" } },
        { "cut in a start tag", "<feed><entry i='1'/><entry i='2", { "<entry i='1'/>" } },
        { "no document element", "<!-- <feed><entry/> -->", {} },
    };
    for (const auto &row : cases) {
        // The trace names the failing case in the test output.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(entryTagsFound(row.reply, row.entries), row.entries);
    }
}

TEST(FeedEntries, theDocumentElementsStartTagEndsWhereItsFirstChildMayBegin)
{
    const QByteArray reply = "<?xml version='1.0'?><!DOCTYPE feed [<!ENTITY e 'x'>]>\n"
                             "<feed xmlns='urn:a' k=\"a>b\"><title/><entry/></feed>";
    const FeedEntries found = FeedEntries::find(reply);
    EXPECT_EQ(found.rootName, QByteArray("feed"));
    // The quoted ">" inside k does not end the tag; rootTagEnd lands just past the real ">".
    EXPECT_TRUE(reply.left(found.rootTagEnd).endsWith("<feed xmlns='urn:a' k=\"a>b\">"));
    // A self-closing root has no children, so the entry after it is not counted.
    EXPECT_EQ(FeedEntries::find("<feed/><entry/>").starts.size(), 0);
    // Without any element there is no root tag, which reads as -1.
    EXPECT_EQ(FeedEntries::find("no markup").rootTagEnd, -1);
}

// On a well-formed reply it counts what the XML reader hands over.
TEST(FeedEntries, findsWhatTheXmlReaderFindsInAWellFormedReply)
{
    const QByteArray reply = "<?xml version=\"1.0\"?><feed xmlns:gr=\"urn:gr\"><title>t</title>"
                             "<entry gr:x=\"1\"><id>a</id><content type=\"html\">&lt;entry&gt;"
                             "<![CDATA[<entry>]]></content></entry><!-- <entry/> -->"
                             "<gr:continuation>c</gr:continuation><entry><id>b</id></entry>"
                             "<link rel=\"self\" href=\"s\"/><entry/></feed>";
    int read = 0;
    // Visits children of the root named feed, keeps those named entry, and counts them; the walk
    // itself must succeed.
    ASSERT_TRUE(XmlDocument::forEachChildOfRoot(
        reply, "feed", [](const XmlElement &child) { return child.hasName("entry"); },
        [&](const XmlElement &) { ++read; }));
    // Three entries: the escaped text, the CDATA and the comment add none for either reader.
    EXPECT_EQ(FeedEntries::find(reply).starts.size(), read);
}
