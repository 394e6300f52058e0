/*
 * Checks PostsParser::decodeCharacterEntitiesIn and PostsParser::flattenHTML against tables of
 * input and expected output. Flattening is also compared with test::literalFlattenHTML from
 * LiteralFlattening.h, first on hand-picked texts and then on random ones. Each table row is a
 * small struct holding the input and the expected output. Each failing expectation prints its
 * input, because the rows carry no index.
 */
#include "data/parsers/PostsParser.h"
#include "tests/data/LiteralFlattening.h"

#include <gtest/gtest.h>
#include <random>

using namespace tavik;

TEST(TextCleanup, decodesEntitiesRowByRow)
{
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        { QStringLiteral("Fish &amp; Chips"), QStringLiteral("Fish & Chips") },
        // Escaped twice: "&amp;" runs before the other names.
        { QStringLiteral("a&amp;lt;b"), QStringLiteral("a<b") },
        { QStringLiteral("&amp;eacute;"), QStringLiteral("\u00e9") },
        // ... but after "&#39;".
        { QStringLiteral("&amp;#39;"), QStringLiteral("&#39;") },
        { QStringLiteral("it&#39;s &quot;x&quot; &gt; &lt;"), QStringLiteral("it's \"x\" > <") },
        { QStringLiteral("Caf&eacute; &shy;x"), QStringLiteral("Caf\u00e9  x") },
        { QStringLiteral("a&nbsp;b"), QStringLiteral("a b") },
        { QStringLiteral("&iexcl;&copy;&AElig;&times;&szlig;&divide;&yuml;"),
          QStringLiteral("\u00a1\u00a9\u00c6\u00d7\u00df\u00f7\u00ff") },
        // Case matters.
        { QStringLiteral("&AMP; &Eacute;"), QStringLiteral("&AMP; \u00c9") },
        // Decimal and hex references other than &#39;, and unknown names, stay.
        { QStringLiteral("&#233; &#xE9; &#x27; &hellip; &mdash; &bogus; & alone"),
          QStringLiteral("&#233; &#xE9; &#x27; &hellip; &mdash; &bogus; & alone") },
        { QStringLiteral("line one\nline two"), QStringLiteral("line one line two") },
        { QStringLiteral("tab\there"), QStringLiteral("tabhere") },
        { QStringLiteral(""), QStringLiteral("") },
    };
    for (const auto &row : cases)
        EXPECT_EQ(PostsParser::decodeCharacterEntitiesIn(row.in), row.out) << row.in.toStdString();

    // Null input stays null rather than becoming empty. Text with no '&' comes back sharing the
    // argument's data, so nothing is copied when there is nothing to decode.
    EXPECT_TRUE(PostsParser::decodeCharacterEntitiesIn(QString()).isNull());
    const QString plain = QString::fromLatin1("Nothing to do");
    EXPECT_TRUE(PostsParser::decodeCharacterEntitiesIn(plain).isSharedWith(plain));
}

TEST(TextCleanup, flattensEachTagToOneBlank)
{
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        { QStringLiteral("Hello <b>World</b>"), QStringLiteral("Hello  World ") },
        { QStringLiteral("<p>x</p><p>y</p>"), QStringLiteral(" x  y ") },
        { QStringLiteral("a < b"), QStringLiteral("a < b") },
        { QStringLiteral("a > b"), QStringLiteral("a > b") },
        { QStringLiteral("<img src=\"x\" alt='y'/>z"), QStringLiteral(" z") },
        { QStringLiteral("<>"), QStringLiteral(" ") },
        { QStringLiteral("<a\nhref=x>\n  <b>t</b>\n"), QStringLiteral(" \n   t \n") },
        { QStringLiteral("no tags"), QStringLiteral("no tags") },
    };
    for (const auto &row : cases)
        EXPECT_EQ(PostsParser::flattenHTML(row.in), row.out) << row.in.toStdString();
    // As with decoding, null input to flattening returns null, not an empty string.
    EXPECT_TRUE(PostsParser::flattenHTML(QString()).isNull());
}

// Replacing a tag everywhere can destroy a later tag, or leave a blank that
// completes one across a former ">": the one-pass flattening keeps both.
TEST(TextCleanup, flatteningFollowsEarlierReplacements)
{
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        { QStringLiteral("<b> <a<b>"), QStringLiteral("  <a ") },
        { QStringLiteral("<x> <q <x>z> <q  z>"), QStringLiteral("     ") },
        { QStringLiteral("<x> <q <x>z>"), QStringLiteral("  <q  z>") },
        { QStringLiteral("a<i>b<i>c</i>"), QStringLiteral("a b c ") },
        { QStringLiteral("<<b>>"), QStringLiteral(" >") },
        { QStringLiteral("x<a>y<a"), QStringLiteral("x y<a") },
    };
    // Each row is checked against both the parser and the reference rule, so the expected strings
    // pin down the reference as well.
    for (const auto &row : cases) {
        EXPECT_EQ(PostsParser::flattenHTML(row.in), row.out) << row.in.toStdString();
        EXPECT_EQ(test::literalFlattenHTML(row.in), row.out) << row.in.toStdString();
    }
}

// Short texts over a tiny alphabet hit the interplay of tags far more often
// than real titles do.
TEST(TextCleanup, flatteningAgreesWithTheLiteralRuleOnRandomTexts)
{
    // A fixed seed makes the 20000 texts the same on every run, so any failing text can be
    // reproduced from its printed form.
    std::mt19937 random(1234);
    // '<' and '>' each appear twice among the seven entries. Each bracket is drawn with
    // probability 2/7, against 1/7 for 'a', 'b' and the blank, so tags and stray brackets are
    // frequent.
    const char16_t alphabet[] = { u'<', u'>', u'a', u'b', u' ', u'<', u'>' };
    std::uniform_int_distribution<int> pick(0, int(std::size(alphabet)) - 1);
    // Lengths run from 0 to 24 inclusive; a draw of 0 leaves the text empty and so also tests the
    // empty case.
    std::uniform_int_distribution<int> length(0, 24);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        for (int n = length(random); n > 0; --n)
            text.append(QChar(alphabet[pick(random)]));
        // ASSERT stops the test at the first disagreement, so only one failing text is reported
        // instead of thousands.
        ASSERT_EQ(PostsParser::flattenHTML(text), test::literalFlattenHTML(text))
            << text.toStdString();
    }
}

TEST(TextCleanup, entitySearchStopsAtTheLongestName)
{
    // A "&" whose ";" lies further than any entity name is no entity, and
    // a later one still decodes.
    EXPECT_EQ(PostsParser::decodeCharacterEntitiesIn(QStringLiteral("&eacute &eacute;")),
              QStringLiteral("&eacute \u00e9"));
    // In "&&frac14;" the first '&' is followed by another '&' and stays, while the second decodes
    // to U+00BC. "&frac14x;" names no entity and stays as written.
    EXPECT_EQ(PostsParser::decodeCharacterEntitiesIn(QStringLiteral("&&frac14;&frac14x;")),
              QStringLiteral("&\u00bc&frac14x;"));
}
