#include "data/parsers/XmlDocument.h"

#include <gtest/gtest.h>

using namespace tavik;

namespace {

XmlDocument parse(const char *xml)
{
    return XmlDocument::fromBytes(QByteArray(xml));
}

} // namespace

TEST(XmlDocument, elementsAndAttributesMatchByWrittenNameWhateverTheNamespaces)
{
    // Declared default namespace, declared prefix, undeclared prefix: the
    // written name is what counts in every case.
    const char *const replies[] = {
        R"(<feed xmlns="http://www.w3.org/2005/Atom" xmlns:gr="urn:gr"><gr:continuation>C</gr:continuation><entry gr:x="1" xml:base="b"/></feed>)",
        R"(<feed><gr:continuation>C</gr:continuation><entry gr:x="1" xml:base="b"/></feed>)",
        R"(<feed xmlns:gr="urn:gr"><gr:continuation>C</gr:continuation><entry gr:x="1" xml:base="b"/></feed>)",
    };
    for (const char *reply : replies) {
        SCOPED_TRACE(reply);
        const XmlDocument document = parse(reply);
        ASSERT_TRUE(document.isValid());
        const XmlElement feed = document.documentElement();
        EXPECT_TRUE(feed.hasName("feed"));
        EXPECT_EQ(feed.firstChild("gr:continuation").text(), QStringLiteral("C"));
        EXPECT_TRUE(feed.firstChild("continuation").isNull());
        const XmlElement entry = feed.firstChild("entry");
        EXPECT_EQ(entry.attribute("gr:x"), QStringLiteral("1"));
        EXPECT_TRUE(entry.attribute("x").isNull());
        EXPECT_EQ(entry.attribute("xml:base"), QStringLiteral("b"));
    }
}

TEST(XmlDocument, aPrefixBoundToAnotherNameIsNotTheWrittenName)
{
    const XmlDocument document = parse(R"(<feed xmlns:g="urn:gr"><g:continuation/></feed>)");
    EXPECT_TRUE(document.documentElement().firstChild("gr:continuation").isNull());
    EXPECT_FALSE(document.documentElement().firstChild("g:continuation").isNull());
}

TEST(XmlDocument, textJoinsDescendantsAndCdataAndKeepsWhitespace)
{
    const XmlDocument document = parse("<a> one <b>two</b><![CDATA[ <three> ]]>&amp;&#233;\n</a>");
    EXPECT_EQ(document.documentElement().text(), QStringLiteral(" one two <three> &\u00e9\n"));
}

TEST(XmlDocument, declaredEntitiesAreNeverExpanded)
{
    // Element text and attribute values alike, in lookups as in reads.
    const XmlDocument small
        = parse(R"(<!DOCTYPE a [<!ENTITY e "EXP">]><a k="x&e;y&amp;">x&e;y<b k="x&e;y"/></a>)");
    ASSERT_TRUE(small.isValid());
    const XmlElement root = small.documentElement();
    EXPECT_EQ(root.text(), QStringLiteral("xy"));
    EXPECT_EQ(root.attribute("k"), QStringLiteral("xy&"));
    EXPECT_FALSE(root.firstChildWhere("b", "k", "xy").isNull());
    EXPECT_TRUE(root.firstChildWhere("b", "k", "xEXPy").isNull());

    // libxml2 may refuse these outright (then there is nothing to expand).
    // The classic amplification and an external entity pointing at a local file.
    const XmlDocument laughs = parse(R"(<?xml version="1.0"?>
<!DOCTYPE a [<!ENTITY l0 "ha"><!ENTITY l1 "&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;">
<!ENTITY l2 "&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;"><!ENTITY l3 "&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;">]>
<a>x&l3;y</a>)");
    if (laughs.isValid()) {
        EXPECT_EQ(laughs.documentElement().text(), QStringLiteral("xy"));
    }

    const XmlDocument external = parse(R"(<?xml version="1.0"?>
<!DOCTYPE a [<!ENTITY secret SYSTEM "file:///etc/passwd">]><a>[&secret;]</a>)");
    if (external.isValid()) {
        EXPECT_EQ(external.documentElement().text(), QStringLiteral("[]"));
    }
}

TEST(XmlDocument, textOrEmptyAndEmptyAttributesAreNeverNull)
{
    const XmlDocument document = parse(R"(<a k=""><b/></a>)");
    const XmlElement root = document.documentElement();
    EXPECT_EQ(root.attribute("k"), QStringLiteral(""));
    EXPECT_FALSE(root.attribute("k").isNull());
    EXPECT_TRUE(root.attribute("missing").isNull());
    EXPECT_FALSE(root.firstChild("b").textOrEmpty().isNull());
    EXPECT_FALSE(root.firstChild("missing").textOrEmpty().isNull());
    EXPECT_TRUE(root.firstChild("missing").text().isNull());
}

TEST(XmlDocument, garbageGivesAnInvalidDocumentWithNullAnswers)
{
    for (const char *bytes : { "", "not xml", "<a><b></a>", "{\"itemRefs\":[]}" }) {
        const XmlDocument document = parse(bytes);
        EXPECT_FALSE(document.isValid()) << bytes;
        EXPECT_TRUE(document.documentElement().isNull());
        EXPECT_TRUE(document.documentElement().firstChild("x").firstChild("y").text().isNull());
    }
    // Bytes that are not UTF-8.
    EXPECT_FALSE(XmlDocument::fromBytes(QByteArray("<a>\xff\xfe</a>")).isValid());
}

// XML has no NUL character. The whole-tree read once took a NUL after the
// document element for the end of the bytes and accepted the reply, where
// the streaming read refused it.
TEST(XmlDocument, aNulByteAnywhereMakesTheBytesNoXmlForEitherRead)
{
    const QByteArray list("<object><list><object/></list></object>");
    const QByteArray nul(1, '\0');
    for (const QByteArray &bytes :
         { list + nul, list + "\n" + nul + "\n", nul + list, list.left(14) + nul + list.mid(14) }) {
        EXPECT_FALSE(XmlDocument::fromBytes(bytes).isValid()) << bytes.toHex().constData();
        int items = 0;
        EXPECT_FALSE(XmlDocument::forEachListItem(bytes, [&](const XmlElement &) {
            ++items;
            return true;
        })) << bytes.toHex().constData();
    }
    int items = 0;
    EXPECT_TRUE(XmlDocument::forEachListItem(list, [&](const XmlElement &) {
        ++items;
        return true;
    }));
    EXPECT_EQ(items, 1);
}

TEST(XmlDocument, pathLookupSearchesEveryBranchInOrder)
{
    const XmlDocument document
        = parse("<e><author/><author><name>second</name></author><name>not this</name></e>");
    EXPECT_EQ(document.documentElement().firstAtPath({ "author", "name" }).text(),
              QStringLiteral("second"));
    EXPECT_EQ(document.documentElement().firstChild("author").firstChild("name").text(), QString());
}

TEST(XmlDocument, attributeConditionsPickFirstAndLastMatches)
{
    const XmlDocument document
        = parse(R"(<o><number name="id">1</number><string name="id">s</string>
<number name="other">x</number><number name="id">2</number></o>)");
    const XmlElement root = document.documentElement();
    EXPECT_EQ(root.firstChildWhere("number", "name", "id").text(), QStringLiteral("1"));
    EXPECT_EQ(root.lastChildWhere("number", "name", "id").text(), QStringLiteral("2"));
    EXPECT_EQ(root.childrenWhere("number", "name", "id").size(), 2);
    EXPECT_EQ(root.children().size(), 4);
}
