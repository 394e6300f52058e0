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
}

// XML has no NUL character. The whole-tree read once took a NUL after the
// document element for the end of the bytes and accepted the reply, where
// the streaming read refused it; now both leave it out wherever it is, or
// (the whole-tree read, asked to) refuse it wherever it is.
TEST(XmlDocument, aNulByteAnywhereIsLeftOutByEitherReadOrRefused)
{
    const QByteArray list("<object><list><object/></list></object>");
    const QByteArray nul(1, '\0');
    for (const QByteArray &bytes :
         { list + nul, list + "\n" + nul + "\n", nul + list, list.left(14) + nul + list.mid(14) }) {
        EXPECT_FALSE(
            XmlDocument::fromBytes(bytes, XmlDocument::ForbiddenCharacters::Refuse).isValid())
            << bytes.toHex().constData();
        EXPECT_TRUE(XmlDocument::fromBytes(bytes).isValid()) << bytes.toHex().constData();
        EXPECT_TRUE(XmlDocument::readsWhole(bytes)) << bytes.toHex().constData();
        int items = 0;
        EXPECT_TRUE(XmlDocument::forEachListItem(bytes, [&](const XmlElement &) {
            ++items;
            return true;
        })) << bytes.toHex().constData();
        EXPECT_EQ(items, 1);
    }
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

// Characters XML forbids, and bytes that are no UTF-8, between "a" and "b"
// in element text and in an attribute: refused, they make the document no
// XML; left out, it reads as if the characters were not there, both ways of
// reading, and bytes that are not UTF-8 read as U+FFFD, one for each
// "maximal subpart" as decoders of the web count them, so that no letter
// vanishes without a trace. The characters XML allows stay as they are.
TEST(XmlDocument, forbiddenCharactersAreRefusedOrLeftOut)
{
    const struct
    {
        const char *name;
        QByteArray bytes;
        bool allowed;
        // How bytes that are not UTF-8 read, U+FFFD written "?".
        const char *readAs = nullptr;
    } cases[] = {
        { "U+0001", "\x01", false },
        { "NUL", QByteArray(1, '\0'), false },
        { "U+001F", "\x1f", false },
        { "U+FFFE", "\xef\xbf\xbe", false },
        { "U+FFFF", "\xef\xbf\xbf", false },
        { "a surrogate", "\xed\xa0\x80", false, "???" },
        { "the last surrogate", "\xed\xbf\xbf", false, "???" },
        { "past U+10FFFF", "\xf4\x90\x80\x80", false, "????" },
        { "an overlong slash", "\xc0\xaf", false, "??" },
        { "an overlong three-byte form", "\xe0\x80\xaf", false, "???" },
        { "a lone lead byte", "\xc3", false, "?" },
        { "a lone continuation byte", "\x80", false, "?" },
        { "a lead byte cut short", "\xe6\x9d", false, "?" },
        { "Latin-1 letters", "caf\xe9 na\xefve", false, "caf? na?ve" },
        { "tab", "\t", true },
        { "DEL", "\x7f", true },
        { "U+0085", "\xc2\x85", true },
        { "U+D7FF", "\xed\x9f\xbf", true },
        { "U+E000", "\xee\x80\x80", true },
        { "U+FFFD", "\xef\xbf\xbd", true },
        { "U+10FFFF", "\xf4\x8f\xbf\xbf", true },
        { "an emoji", "\xf0\x9f\x98\x80", true },
    };
    using Forbidden = XmlDocument::ForbiddenCharacters;
    // At every place in a word of eight bytes: plain bytes are passed over
    // a word at a time.
    for (const auto &row : cases)
        for (int place = 0; place < 8; ++place) {
            SCOPED_TRACE(std::string(row.name) + " after " + std::to_string(place));
            const QByteArray before = QByteArray(place, 'x') + "a";
            const QByteArray after = "b" + QByteArray(8, 'y');
            const QByteArray text = before + row.bytes + after;
            const QByteArray bytes = "<feed k=\"" + text + "\"><e>" + text + "</e></feed>";
            const QString read = row.allowed ? QString::fromUtf8(text)
                : row.readAs != nullptr
                ? QString::fromUtf8(before)
                    + QString::fromLatin1(row.readAs).replace(QLatin1Char('?'),
                                                              QChar::ReplacementCharacter)
                    + QString::fromUtf8(after)
                : QString::fromUtf8(before + after);

            EXPECT_EQ(XmlDocument::fromBytes(bytes, Forbidden::Refuse).isValid(), row.allowed);
            const XmlDocument document = XmlDocument::fromBytes(bytes, Forbidden::LeaveOut);
            ASSERT_TRUE(document.isValid());
            // Attribute values read white space as spaces.
            EXPECT_EQ(document.documentElement().attribute("k"),
                      QString(read).replace(QLatin1Char('\t'), QLatin1Char(' ')));
            EXPECT_EQ(document.documentElement().firstChild("e").text(), read);

            QStringList streamed;
            EXPECT_TRUE(XmlDocument::forEachChildOfRoot(
                bytes, "feed", [](const XmlElement &) { return true; },
                [&](const XmlElement &e) { streamed.append(e.text()); }, Forbidden::LeaveOut));
            EXPECT_EQ(streamed, QStringList { read });
        }
    // Line ends read as XML reads them, both ways.
    for (const Forbidden forbidden : { Forbidden::Refuse, Forbidden::LeaveOut }) {
        EXPECT_EQ(XmlDocument::fromBytes("<a>1\r\n2\r3\n4</a>", forbidden).documentElement().text(),
                  QStringLiteral("1\n2\n3\n4"));
        EXPECT_EQ(XmlDocument::fromBytes("<a><![CDATA[1\r\n2\r3]]></a>", forbidden)
                      .documentElement()
                      .text(),
                  QStringLiteral("1\n2\n3"));
    }
}

// Services that escape control characters write references to them. A
// reference to a character XML forbids reads as the character itself does,
// left out, in text and in attributes; in CDATA sections, comments and
// processing instructions it is text as written, not a reference.
TEST(XmlDocument, referencesToForbiddenCharactersAreLeftOutAsTheCharactersAre)
{
    const struct
    {
        QByteArray written;
        const char *read;
    } cases[] = {
        { "a&#1;b", "ab" },
        { "a&#x1F;b", "ab" },
        { "a&#x1f;&#0;b", "ab" },
        { "a&#xFFFE;&#xFFFF;b", "ab" },
        { "a&#xD800;&#57343;b", "ab" },
        { "a&#1114112;&#x110000;&#99999999999999999999;b", "ab" },
        { "a&#9;&#10;&#x41;&#233;b", "a\t\nA\u00e9b" },
        { "a&#;&#x;b", nullptr }, // no references: not XML
        { "<![CDATA[a&#1;b]]>", "a&#1;b" },
        { "a<!-- &#1; -->b&#1;", "ab" },
        { "<?pi &#1;?>a&#1;b", "ab" },
        { "a&amp;#1;b", "a&#1;b" },
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.written.constData());
        const QByteArray bytes = "<feed><e>" + row.written + "</e></feed>";
        const XmlDocument document = XmlDocument::fromBytes(bytes);
        if (row.read == nullptr) {
            EXPECT_FALSE(document.isValid());
            continue;
        }
        ASSERT_TRUE(document.isValid());
        EXPECT_EQ(document.documentElement().firstChild("e").text(), QString::fromUtf8(row.read));
        QStringList streamed;
        EXPECT_TRUE(XmlDocument::forEachChildOfRoot(
            bytes, "feed", [](const XmlElement &) { return true; },
            [&](const XmlElement &e) { streamed.append(e.text()); }));
        EXPECT_EQ(streamed, QStringList { QString::fromUtf8(row.read) });
    }
    const XmlDocument attribute = XmlDocument::fromBytes("<a k=\"x&#1;y&#x41;\"/>");
    EXPECT_EQ(attribute.documentElement().attribute("k"), QStringLiteral("xyA"));
}
