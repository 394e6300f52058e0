/*
 * Tests PropertyList, which converts between QVariant trees and the XML property-list form.
 * Covered are round trips of every supported type, the exact layout written, and tolerant reading
 * of hand-written files. Malformed or entity-using input reads as an empty optional. Values with
 * no property-list form are refused on write, and file writes replace the old file whole. Helpers
 * wrap a body in the standard header and build a map holding every type.
 */
#include "platform/PropertyList.h"
#include "tests/common/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>
#include <limits>

using namespace tavik;

namespace {

// Every written document starts with this header, and document() wraps a body in it plus a plist
// element.
const QByteArray header
    = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n");

QByteArray document(const QByteArray &body)
{
    return header + "<plist version=\"1.0\">" + body + "</plist>\n";
}

QVariantMap everyType()
{
    // Edge values are included: both ends of qint64, a denormal and an infinite real, an empty
    // key, an empty string, empty data, and non-ASCII text with CR, LF and tab.
    return {
        { QStringLiteral("string"), QStringLiteral("Grüße <&> \"東京\" 😀\r\n\ttab  ") },
        { QStringLiteral("empty string"), QStringLiteral("") },
        { QStringLiteral("integers"),
          QVariantList { qint64(0), qint64(-42), std::numeric_limits<qint64>::max(),
                         std::numeric_limits<qint64>::min() } },
        { QStringLiteral("reals"),
          QVariantList { 1.5, -0.1, 1e300, 5e-324, std::numeric_limits<double>::infinity() } },
        { QStringLiteral("date"), QDateTime(QDate(2009, 2, 13), QTime(23, 31, 30), Qt::UTC) },
        { QStringLiteral("data"), QByteArray("\x00\x01\xfe\xff tiff", 9) },
        { QStringLiteral("empty data"), QByteArray() },
        { QStringLiteral("flags"), QVariantList { true, false } },
        { QStringLiteral(""), QVariantMap() },
        { QStringLiteral("nested"),
          QVariantList {
              QVariantList(),
              QVariantMap { { QStringLiteral("a"),
                              QVariantList { QVariantMap {
                                  { QStringLiteral("b"), QStringLiteral("c") } } } } } } },
    };
}

} // namespace

TEST(PropertyList, nestedTreeOfEveryTypeSurvivesRoundTrip)
{
    const QByteArray written = PropertyList::write(everyType());
    ASSERT_FALSE(written.isEmpty());
    const std::optional<QVariant> read = PropertyList::read(written);
    ASSERT_TRUE(read);
    // On failure the written XML is printed.
    EXPECT_EQ(*read, QVariant(everyType())) << written.constData();
    // Beyond an equal instant, the date must come back with UTC as its time spec.
    EXPECT_EQ(read->toMap().value(QStringLiteral("date")).toDateTime().timeSpec(), Qt::UTC);
}

TEST(PropertyList, writesTheStandardXmlForm)
{
    const QVariantMap value {
        { QStringLiteral("when"),
          QDateTime(QDate(2009, 2, 13), QTime(23, 31, 30, 999), Qt::UTC).toLocalTime() },
        { QStringLiteral("icon"), QByteArray("GIF89a") },
        { QStringLiteral("on"), true },
        { QStringLiteral("n"), 7 },
        { QStringLiteral("x"), 0.5 },
    };
    const QByteArray written = PropertyList::write(value);
    EXPECT_TRUE(written.startsWith(header)) << written.constData();
    // Indentation aside, the body is exactly this; keys come sorted.
    QByteArray body = written.mid(header.size());
    // Only newlines and tabs are stripped, so spacing inside elements must match exactly.
    body.replace('\n', "").replace('\t', "");
    // Keys come out sorted. The int 7 becomes an integer element, true becomes an empty true
    // element, and the six bytes become the Base64 text R0lGODlh.
    EXPECT_EQ(body.toStdString(),
              "<plist version=\"1.0\"><dict>"
              "<key>icon</key><data>R0lGODlh</data>"
              "<key>n</key><integer>7</integer>"
              "<key>on</key><true/>"
              "<key>when</key><date>2009-02-13T23:31:30Z</date>"
              "<key>x</key><real>0.5</real>"
              "</dict></plist>");
}

// The layout other tools write: tabs, comments, entities, CDATA, line-wrapped
// Base64 and the hosts-to-icons dictionary of the site-icon store.
TEST(PropertyList, readsHandWrittenDocuments)
{
    // Whitespace and line breaks inside data are ignored, and spaces around an integer are
    // trimmed.
    const std::optional<QVariant> icons = PropertyList::read(document(R"(
<!-- site icons -->
<dict>
	<key>example.org</key>
	<data>
	R0lG
	ODlh
	</data>
	<key>b&amp;b.example</key>
	<data></data>
	<key>title</key>
	<string>a &lt; b<![CDATA[ & <c>]]>&#x1F600;</string>
	<key>count</key>
	<integer> -12 </integer>
</dict>
)"));
    ASSERT_TRUE(icons);
    const QVariantMap expected {
        { QStringLiteral("example.org"), QByteArray("GIF89a") },
        { QStringLiteral("b&b.example"), QByteArray() },
        { QStringLiteral("title"), QStringLiteral("a < b & <c>😀") },
        { QStringLiteral("count"), qint64(-12) },
    };
    // Entities, CDATA and a character reference join into one string, and an empty data element
    // reads as an empty QByteArray.
    EXPECT_EQ(*icons, QVariant(expected));
}

TEST(PropertyList, malformedOrUnsafeDocumentsReadAsNothing)
{
    // Files that a loader would pull in, were it to load anything.
    const QString secretPath = test::testHome() + QStringLiteral("/secret.txt");
    const QString dtdPath = test::testHome() + QStringLiteral("/evil.dtd");
    QFile secret(secretPath);
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("LEAKED");
    secret.close();
    QFile dtd(dtdPath);
    ASSERT_TRUE(dtd.open(QIODevice::WriteOnly));
    dtd.write("<!ENTITY secret \"LEAKED\">");
    dtd.close();
    // Encoded file URLs let the DOCTYPE declarations below name these files.
    const QByteArray secretUrl = QUrl::fromLocalFile(secretPath).toEncoded();
    const QByteArray dtdUrl = QUrl::fromLocalFile(dtdPath).toEncoded();

    // Two hundred nested arrays go deeper than the reader accepts.
    QByteArray deepArrays;
    for (int i = 0; i < 200; ++i)
        deepArrays += "<array>";
    for (int i = 0; i < 200; ++i)
        deepArrays += "</array>";

    const std::pair<const char *, QByteArray> cases[] = {
        { "empty", QByteArray() },
        { "not XML", QByteArrayLiteral("{\"a\": 1}") },
        { "truncated", document("<dict><key>a</key><string>b</string></dict>").left(110) },
        { "unclosed element", document("<array><string>a</string>") },
        { "no plist root", header + "<dict/>" },
        { "empty plist", document("") },
        { "two values", document("<string>a</string><string>b</string>") },
        { "unknown element", document("<array><float>1.0</float></array>") },
        { "key without value", document("<dict><key>a</key></dict>") },
        { "value without key", document("<dict><string>a</string></dict>") },
        { "text between elements", document("<array>text<string>a</string></array>") },
        { "element inside string", document("<string>a<b/>c</string>") },
        { "text inside true", document("<true>yes</true>") },
        { "bad integer", document("<integer>12a</integer>") },
        { "empty integer", document("<integer></integer>") },
        { "fractional integer", document("<integer>1.5</integer>") },
        { "integer beyond 64 bits", document("<integer>9223372036854775808</integer>") },
        { "bad real", document("<real>one</real>") },
        { "date without time", document("<date>2009-02-13</date>") },
        { "date without zone", document("<date>2009-02-13T23:31:30</date>") },
        { "impossible date", document("<date>2009-02-30T23:31:30Z</date>") },
        { "bad Base64", document("<data>@@@@</data>") },
        { "nested past the limit", document(deepArrays) },
        { "garbage after plist", document("<true/>") + "<plist/>" },
        { "undeclared entity", document("<string>&nbsp;</string>") },
        { "internal entity",
          "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"xx\">]>"
          "<plist><string>&a;</string></plist>" },
        { "entity expansion bomb",
          "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\">"
          "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c "
          "\"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
          "<!ENTITY d "
          "\"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]><plist><string>&d;&d;&d;</string></plist>" },
        { "external entity",
          "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e SYSTEM \"" + secretUrl
              + "\">]><plist><string>&e;</string></plist>" },
        { "entity from an external DTD",
          "<?xml version=\"1.0\"?><!DOCTYPE plist SYSTEM \"" + dtdUrl
              + "\"><plist><string>&secret;</string></plist>" },
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        const std::optional<QVariant> read = PropertyList::read(bytes);
        // On failure, whatever was read is printed.
        EXPECT_FALSE(read) << read.value_or(QVariant()).toString().toStdString();
    }

    // The external DTD that the document names is not needed and not loaded.
    const QByteArray withExternalDtd = "<?xml version=\"1.0\"?><!DOCTYPE plist SYSTEM \"" + dtdUrl
        + "\"><plist><string>plain</string></plist>";
    // A named external DTD is tolerated when no entity needs it, so the plain string reads.
    EXPECT_EQ(PropertyList::read(withExternalDtd), QVariant(QStringLiteral("plain")));
}

TEST(PropertyList, valuesWithoutPropertyListFormAreNotWritten)
{
    QVariant deep = QVariantList();
    // Two hundred levels of nested lists, past the writer's depth limit.
    for (int i = 0; i < 200; ++i)
        deep = QVariantList { deep };
    const std::pair<const char *, QVariant> cases[] = {
        { "null", QVariant() },
        { "unsupported type", QUrl(QStringLiteral("http://example.org/")) },
        { "null inside a list", QVariantList { 1, QVariant() } },
        { "control character", QString(QStringLiteral("a") + QChar(0x01)) },
        { "lone surrogate", QString(QChar(0xD800)) },
        { "control character in a key", QVariantMap { { QString(QChar(0x02)), 1 } } },
        { "invalid date", QDateTime() },
        { "date past year 9999", QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC) },
        { "unsigned beyond 64-bit signed", std::numeric_limits<quint64>::max() },
        { "nested past the limit", deep },
    };
    const QString path = test::testHome() + QStringLiteral("/store.plist");
    // This good file is written first, so that the test can check that failed writes leave it
    // intact.
    ASSERT_TRUE(PropertyList::writeToFile(QVariantMap { { QStringLiteral("kept"), true } }, path));
    for (const auto &[name, value] : cases) {
        SCOPED_TRACE(name);
        // Each case must fail both ways: write returns empty bytes and writeToFile returns false.
        EXPECT_TRUE(PropertyList::write(value).isEmpty());
        EXPECT_FALSE(PropertyList::writeToFile(value, path));
    }
    // No failed write touched the file.
    EXPECT_EQ(PropertyList::readFromFile(path),
              QVariant(QVariantMap { { QStringLiteral("kept"), true } }));
}

TEST(PropertyList, fileWrittenIsReadBack)
{
    const QString path = test::testHome() + QStringLiteral("/favicons.db");
    // A missing file reads as nothing rather than as an empty value.
    EXPECT_FALSE(PropertyList::readFromFile(path)) << "missing file";
    ASSERT_TRUE(PropertyList::writeToFile(everyType(), path));
    EXPECT_EQ(PropertyList::readFromFile(path), QVariant(everyType()));
    // Replacing leaves exactly the new content behind, no temporary files.
    ASSERT_TRUE(PropertyList::writeToFile(QVariantMap(), path));
    EXPECT_EQ(PropertyList::readFromFile(path), QVariant(QVariantMap()));
    EXPECT_EQ(QDir(test::testHome()).entryList({ QStringLiteral("favicons.db*") }, QDir::Files),
              QStringList { QStringLiteral("favicons.db") });
    // Writing into a folder that does not exist fails.
    EXPECT_FALSE(PropertyList::writeToFile(
        QVariantMap(), test::testHome() + QStringLiteral("/no/such/folder/x.db")));
}
