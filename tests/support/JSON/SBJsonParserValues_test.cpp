// What the reader makes of valid input: the value model, strings and the
// lenient separators.

#include "support/JSON/SBJson.h"

#include <gtest/gtest.h>
#include <limits>
#include <optional>

using namespace tavik;

namespace {

// Returns the parsed value even when parsing failed, so a failing case still reaches its own
// checks. The failure is reported as a non-fatal expectation, with the trace formatted by
// describeErrorTrace.
QVariant parse(const QByteArray &json)
{
    SBJsonParser parser;
    const QVariant value = parser.objectWithString(json);
    EXPECT_TRUE(parser.errorTrace().isEmpty())
        << json.constData() << " -> " << qPrintable(describeErrorTrace(parser.errorTrace()));
    return value;
}

// Wraps the element in an array because a bare scalar at the top level is rejected with "Valid
// fragment, but not JSON". value(0) yields an invalid QVariant rather than failing when the list
// is empty.
QVariant only(const QByteArray &element)
{
    const QVariantList list = parse("[" + element + "]").toList();
    EXPECT_EQ(list.size(), 1) << element.constData();
    return list.value(0);
}

QString stringOf(const QByteArray &literal)
{
    return only(literal).toString();
}

// Integer text that fits in qint64, including both extremes, is stored with the qint64 meta type.
// "-0" becomes the integer 0.
TEST(SBJsonParser, integersWithinSigned64BitsAreIntegers)
{
    const struct
    {
        const char *text;
        qint64 value;
    } cases[] = {
        { "0", 0 },
        { "-0", 0 },
        { "42", 42 },
        { "-17", -17 },
        { "9223372036854775807", std::numeric_limits<qint64>::max() },
        { "-9223372036854775808", std::numeric_limits<qint64>::min() },
    };
    for (const auto &c : cases) {
        const QVariant value = only(c.text);
        EXPECT_EQ(value.metaType(), QMetaType::fromType<qint64>()) << c.text;
        EXPECT_EQ(value.toLongLong(), c.value) << c.text;
    }
}

TEST(SBJsonParser, otherNumbersAreDecimalsWithTheirExactText)
{
    const char *const cases[] = {
        "9223372036854775808",
        "-9223372036854775809",
        "123456789012345678901234567890",
        "1.5",
        "-0.0",
        "2.50",
        "1e3",
        "1E+3",
        "-2.5e-3",
        "0.1000000000000000000001",
    };
    for (const char *text : cases) {
        const QVariant value = only(text);
        ASSERT_TRUE(isJsonDecimal(value)) << text;
        EXPECT_EQ(value.value<JsonDecimal>().text(), QByteArray(text));
        EXPECT_EQ(value.toString(), QString::fromLatin1(text));
        EXPECT_DOUBLE_EQ(value.toDouble(), QByteArray(text).toDouble()) << text;
    }
}

TEST(SBJsonParser, literalsAndNull)
{
    const QVariantList list = parse("[true,false,null]").toList();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].metaType(), QMetaType::fromType<bool>());
    EXPECT_TRUE(list[0].toBool());
    EXPECT_FALSE(list[1].toBool());
    // JSON null gets a value that isJsonNull recognises. It is distinct both from false and from
    // an invalid QVariant.
    EXPECT_TRUE(isJsonNull(list[2]));
    EXPECT_FALSE(isJsonNull(list[1]));
    EXPECT_FALSE(isJsonNull(QVariant()));
}

TEST(SBJsonParser, emptyContainersAndBlanksAroundTheTopLevel)
{
    // Vertical tab and form feed are accepted as blanks around the top level, along with space,
    // tab, LF and CR.
    const QVariant array = parse(" \t\n\r\v\f[ ]\n ");
    EXPECT_EQ(array.metaType(), QMetaType::fromType<QVariantList>());
    EXPECT_TRUE(array.toList().isEmpty());
    const QVariant object = parse("\n{\t}\r\n");
    EXPECT_EQ(object.metaType(), QMetaType::fromType<QVariantMap>());
    EXPECT_TRUE(object.toMap().isEmpty());
    EXPECT_EQ(parse("[[],{}]").toList().size(), 2);
}

// A separating comma is consumed if present but not required, so "[1 2,3]" yields three integers.
// Doubled or trailing commas still fail, as the error table shows.
TEST(SBJsonParser, separatorCommasAreTakenWhenPresentButNotDemanded)
{
    EXPECT_EQ(parse("[1 2,3]").toList(), QVariantList({ qint64(1), qint64(2), qint64(3) }));
    EXPECT_EQ(parse("[\"a\"\"b\"]").toList(), QVariantList({ "a", "b" }));
    const QVariantMap map = parse(R"({"a":1 "b" : [ ] , "c":{}})").toMap();
    EXPECT_EQ(map.keys(), QStringList({ "a", "b", "c" }));
}

TEST(SBJsonParser, aRepeatedKeyKeepsTheLastValue)
{
    // A later duplicate key overwrites the earlier value, so the map keeps two entries and "k"
    // reads "last".
    const QVariantMap map = parse(R"({"k":1,"other":true,"k":"last"})").toMap();
    EXPECT_EQ(map.size(), 2);
    EXPECT_EQ(map.value("k"), QVariant(QStringLiteral("last")));
}

TEST(SBJsonParser, escapesDecode)
{
    const struct
    {
        const char *literal;
        QString text;
    } cases[] = {
        { R"("\"\\\/\b\f\n\r\t")", QStringLiteral("\"\\/\b\f\n\r\t") },
        { R"("caf\u00e9 caf\u00E9")", QStringLiteral(u"café café") },
        { R"("\u0000")", QString(QChar(0)) },
        { R"("a\u20acb")", QStringLiteral(u"a€b") },
        { R"("\ud83d\ude00")", QStringLiteral(u"😀") },
        { R"("\udbff\udfff")", QString::fromUcs4(U"\U0010FFFF") },
        { "\"raw UTF-8: \xc3\xa9\xe2\x80\x94\xe6\x97\xa5 and \\u00e9\"",
          QStringLiteral(u"raw UTF-8: é—日 and é") },
        { "\"\x7f\"", QStringLiteral("\x7f") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(stringOf(c.literal), c.text) << c.literal;
}

TEST(SBJsonParser, aSurrogatePairBecomesOneCharacterOutsideTheBasicPlane)
{
    // The high and low halves of a surrogate pair combine into a single code point, so toUcs4
    // gives one value, 0x1d11e.
    const QString text = stringOf(R"("\ud834\udd1e")");
    EXPECT_EQ(text.toUcs4(), QList<uint>({ 0x1d11e }));
}

TEST(SBJsonParser, invalidUtf8BecomesReplacementCharacters)
{
    // Truncated sequence, stray continuation byte, 0xff, and an encoded
    // surrogate; with and without escapes in the same string.
    const QString plain = stringOf("\"a\xc3 b\x80 c\xff d\xed\xa0\x80\"");
    EXPECT_FALSE(plain.contains(QChar(0xd800)));
    EXPECT_TRUE(plain.startsWith(QStringLiteral(u"a\uFFFD b\uFFFD c\uFFFD d\uFFFD")));
    const QString escaped = stringOf("\"\xff\\n\xe2\x82\"");
    EXPECT_TRUE(escaped.startsWith(QStringLiteral(u"\uFFFD\n\uFFFD"))) << qPrintable(escaped);
    EXPECT_EQ(escaped.mid(2).count(QChar(0xfffd)), escaped.size() - 2);
    // A key with bad bytes still reads.
    EXPECT_TRUE(parse("{\"k\xff\":1}").toMap().contains(QStringLiteral(u"k\uFFFD")));
}

TEST(SBJsonParser, stringsReadTheSameWhereverQuotesAndEscapesFall)
{
    // Plain runs are scanned in blocks of bytes; every position of the
    // closing quote and of an escape relative to a block must read the same.
    for (int length = 0; length < 40; ++length) {
        // Lengths 0 to 39 move the closing quote, an escape, and a multibyte character followed by
        // an escaped quote across every offset within a block.
        const QByteArray run(length, 'x');
        EXPECT_EQ(stringOf("\"" + run + "\""), QString::fromLatin1(run)) << length;
        EXPECT_EQ(stringOf("\"" + run + "\\n" + run + "\""), QString::fromLatin1(run + "\n" + run))
            << length;
        EXPECT_EQ(stringOf("\"" + run + "\xc3\xa9\\\"\""),
                  QString::fromLatin1(run) + QStringLiteral(u"é\""))
            << length;
    }
}

TEST(SBJsonParser, textAndBytesReadAlike)
{
    SBJsonParser parser;
    const QString text = QStringLiteral(u"{\"título\":[\"naïve\",1.0,2]}");
    // The QString overload gives the same value as passing the UTF-8 bytes of that text.
    EXPECT_EQ(parser.objectWithString(text), parser.objectWithString(text.toUtf8()));
    EXPECT_EQ(
        parser.objectWithString(text).toMap().value(QStringLiteral(u"título")).toList().value(0),
        QVariant(QStringLiteral(u"naïve")));
}

TEST(JsonDecimal, acceptsOnlyNumberTextAndComparesByText)
{
    // fromText accepts only complete JSON number text. Blanks, a leading plus, a leading zero,
    // hex, and a missing digit part all give nullopt.
    for (const char *text : { "0", "-0.5e+3", "12.25", "1E9" })
        EXPECT_TRUE(JsonDecimal::fromText(text).has_value()) << text;
    for (const char *text : { "", "-", "1.", ".5", "01", "1e", "abc", "1 ", "+1", "0x10" })
        EXPECT_FALSE(JsonDecimal::fromText(text).has_value()) << text;

    const QVariant a = QVariant::fromValue(*JsonDecimal::fromText("2.50"));
    EXPECT_EQ(a, QVariant::fromValue(*JsonDecimal::fromText("2.50")));
    // Equality compares text, so "2.50" differs from "2.5" even though both convert to 2.5.
    EXPECT_NE(a, QVariant::fromValue(*JsonDecimal::fromText("2.5")));
    EXPECT_DOUBLE_EQ(a.toDouble(), 2.5);
    EXPECT_EQ(a.toString(), QStringLiteral("2.50"));
}

TEST(JSONValue, readsTextAndBytesAndReturnsInvalidOnFailure)
{
    EXPECT_EQ(JSONValue(QStringLiteral("[1]")).toList(), QVariantList { QVariant(qint64(1)) });
    EXPECT_EQ(JSONValue(QByteArray("{\"a\":null}")).toMap().size(), 1);
    // JSONValue returns an invalid QVariant on any failure, including a null QString.
    EXPECT_FALSE(JSONValue(QStringLiteral("[1,]")).isValid());
    EXPECT_FALSE(JSONValue(QByteArray("nope")).isValid());
    EXPECT_FALSE(JSONValue(QString()).isValid());
}

} // namespace

TEST(JsonDecimal, integerConversionsAnswerWholeNumbersThatFitAndFailOtherwise)
{
    // Numbers the parser keeps as decimals, read as integers: the value where
    // it is a whole number within the type, else a failed conversion (never
    // a silent 0).
    constexpr std::optional<qint64> no;
    const struct
    {
        const char *text;
        std::optional<qint64> asLongLong;
        std::optional<quint64> asULongLong;
        std::optional<qint64> asInt;
    } cases[] = {
        { "1e3", 1000, 1000, 1000 },
        { "1E+3", 1000, 1000, 1000 },
        { "2.50e1", 25, 25, 25 },
        { "-4.0", -4, std::nullopt, -4 },
        { "1000e-3", 1, 1, 1 },
        { "0.1000e1", 1, 1, 1 },
        { "-0.0", 0, 0, 0 },
        { "0e999999999999999999999", 0, 0, 0 },
        { "1.5", no, std::nullopt, no },
        { "-2.5e-3", no, std::nullopt, no },
        { "1e-999999999999999999999", no, std::nullopt, no },
        { "9223372036854775807.0", Q_INT64_C(9223372036854775807), Q_UINT64_C(9223372036854775807),
          no },
        { "9223372036854775808", no, Q_UINT64_C(9223372036854775808), no },
        { "9.223372036854775808e18", no, Q_UINT64_C(9223372036854775808), no },
        { "-9223372036854775808.0", std::numeric_limits<qint64>::min(), std::nullopt, no },
        { "-9223372036854775809", no, std::nullopt, no },
        { "18446744073709551615", no, Q_UINT64_C(18446744073709551615), no },
        { "18446744073709551616", no, std::nullopt, no },
        { "1e20", no, std::nullopt, no },
        { "2147483647e0", 2147483647, 2147483647, 2147483647 },
        { "2147483648e0", Q_INT64_C(2147483648), 2147483648u, no },
        { "1e999999999999999999999", no, std::nullopt, no },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<JsonDecimal> decimal = JsonDecimal::fromText(c.text);
        ASSERT_TRUE(decimal.has_value());
        EXPECT_EQ(decimal->toInt64(), c.asLongLong);
        EXPECT_EQ(decimal->toUInt64(), c.asULongLong);

        // Through QVariant, the ok flag is what separates a failed conversion from a genuine 0.
        const QVariant value = QVariant::fromValue(*decimal);
        bool ok = true;
        const qlonglong asLongLong = value.toLongLong(&ok);
        EXPECT_EQ(ok ? std::optional<qint64>(asLongLong) : std::nullopt, c.asLongLong);
        const qulonglong asULongLong = value.toULongLong(&ok);
        EXPECT_EQ(ok ? std::optional<quint64>(asULongLong) : std::nullopt, c.asULongLong);
        const int asInt = value.toInt(&ok);
        EXPECT_EQ(ok ? std::optional<qint64>(asInt) : std::nullopt, c.asInt);
        const uint asUInt = value.toUInt(&ok);
        // toUInt has no column of its own. It must succeed exactly when the unsigned value fits in
        // 32 bits, so "2147483648e0" succeeds and "9223372036854775808" fails.
        const bool fitsUInt = c.asULongLong && *c.asULongLong <= 0xffffffffu;
        EXPECT_EQ(ok, fitsUInt);
        if (fitsUInt) {
            EXPECT_EQ(asUInt, *c.asULongLong);
        }
    }
    // A default-constructed JsonDecimal holds no number, so converting it gives nullopt.
    EXPECT_EQ(JsonDecimal().toInt64(), std::nullopt);
}

TEST(SBJsonParser, decimalsInARealReplyReadAsTheirIntegerValue)
{
    const QVariantMap reply
        = parse(R"({"count":1e3,"newestItemTimestampUsec":1.3e15,"big":18446744073709551615})")
              .toMap();
    // "1e3" and "1.3e15" are kept as decimals, yet toLongLong returns 1000 and 1300000000000000.
    EXPECT_EQ(reply.value(QStringLiteral("count")).toLongLong(), 1000);
    EXPECT_EQ(reply.value(QStringLiteral("newestItemTimestampUsec")).toLongLong(),
              Q_INT64_C(1300000000000000));
    bool ok = true;
    // 18446744073709551615 exceeds qint64, so toLongLong reports failure through ok, while
    // toULongLong returns the full value.
    reply.value(QStringLiteral("big")).toLongLong(&ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(reply.value(QStringLiteral("big")).toULongLong(), Q_UINT64_C(18446744073709551615));
}
