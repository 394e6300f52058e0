// Every failure of the reader: the code, the exact message and the order of
// the trace (innermost first, each error wrapping the one before it).

#include "support/JSON/SBJson.h"

#include <gtest/gtest.h>
#include <vector>

using namespace tavik;

namespace {

// One table row: an input that must fail, and the full error trace expected for it, as pairs of
// error code and exact description. The first pair is the error raised where scanning stopped, and
// each later pair is the wrapper added by a scan that enclosed it.
struct Failure
{
    // Passed unchanged to both the byte overload and the text overload. The empty literal in the
    // table is empty but not null, so its row expects code 11 rather than the nil code 12 checked
    // further down.
    const char *input;
    // Compared index by index against errorTrace(), so both its length and its order matter.
    std::vector<std::pair<int, const char *>> trace; // innermost first
};

// Errors raised inside an array gain a second entry, code 3 "Expected value while parsing array".
// Errors about an object's own keys, colons and commas, and the top-level checks (codes 4 and 10),
// appear alone. For example "[+1]" traces code 2 and then code 3, while "{\"a\" 1}" traces only
// code 3. A bare scalar such as "1" fails with code 4 even though it is a valid fragment.
const Failure Failures[] = {
    // Malformed numbers
    { "[+1]",
      { { 2, "Leading + disallowed in number" }, { 3, "Expected value while parsing array" } } },
    { "[01]",
      { { 2, "Leading 0 disallowed in number" }, { 3, "Expected value while parsing array" } } },
    { "[-01]",
      { { 2, "Leading 0 disallowed in number" }, { 3, "Expected value while parsing array" } } },
    { "[-]",
      { { 2, "No digits after initial minus" }, { 3, "Expected value while parsing array" } } },
    { "[- 1]",
      { { 2, "No digits after initial minus" }, { 3, "Expected value while parsing array" } } },
    { "[1.]",
      { { 2, "No digits after decimal point" }, { 3, "Expected value while parsing array" } } },
    { "[1.e5]",
      { { 2, "No digits after decimal point" }, { 3, "Expected value while parsing array" } } },
    { "[1e]", { { 2, "No digits after exponent" }, { 3, "Expected value while parsing array" } } },
    { "[1E+]", { { 2, "No digits after exponent" }, { 3, "Expected value while parsing array" } } },
    // Parse errors
    { "[x]",
      { { 3, "Unrecognised leading character" }, { 3, "Expected value while parsing array" } } },
    { "[,1]",
      { { 3, "Unrecognised leading character" }, { 3, "Expected value while parsing array" } } },
    { "[1,,2]",
      { { 3, "Unrecognised leading character" }, { 3, "Expected value while parsing array" } } },
    { "[.5]",
      { { 3, "Unrecognised leading character" }, { 3, "Expected value while parsing array" } } },
    { "[tru]", { { 3, "Expected 'true'" }, { 3, "Expected value while parsing array" } } },
    { "[True]",
      { { 3, "Unrecognised leading character" }, { 3, "Expected value while parsing array" } } },
    { "[fals]", { { 3, "Expected 'false'" }, { 3, "Expected value while parsing array" } } },
    { "[nul]", { { 3, "Expected 'null'" }, { 3, "Expected value while parsing array" } } },
    { "{1:2}", { { 3, "Object key string expected" } } },
    { "{'a':2}", { { 3, "Object key string expected" } } },
    { "{\"a\" 1}", { { 3, "Expected ':' separating key and value" } } },
    { "{\"a\"", { { 3, "Expected ':' separating key and value" } } },
    { "{\"a\":x}",
      { { 3, "Unrecognised leading character" }, { 3, "Object value expected for key: a" } } },
    { "{\"a\\q\":1}",
      { { 8, "Illegal escape sequence '0x71'" }, { 3, "Object key string expected" } } },
    // Top level
    { "1", { { 4, "Valid fragment, but not JSON" } } },
    { " \"text\" ", { { 4, "Valid fragment, but not JSON" } } },
    { "true", { { 4, "Valid fragment, but not JSON" } } },
    { "null", { { 4, "Valid fragment, but not JSON" } } },
    { "-1.5e3", { { 4, "Valid fragment, but not JSON" } } },
    { "[] x", { { 10, "Garbage after JSON" } } },
    { "{}}", { { 10, "Garbage after JSON" } } },
    { "1 2", { { 10, "Garbage after JSON" } } },
    // Strings
    { "[\"a\tb\"]",
      { { 5, "Unescaped control character '0x9'" }, { 3, "Expected value while parsing array" } } },
    { "[\"\x1f\"]",
      { { 5, "Unescaped control character '0x1f'" },
        { 3, "Expected value while parsing array" } } },
    { "[\"a\\nb\nc\"]",
      { { 5, "Unescaped control character '0xa'" }, { 3, "Expected value while parsing array" } } },
    { "[\"\\x\"]",
      { { 8, "Illegal escape sequence '0x78'" }, { 3, "Expected value while parsing array" } } },
    { "[\"\\U0041\"]",
      { { 8, "Illegal escape sequence '0x55'" }, { 3, "Expected value while parsing array" } } },
    { "[\"\\uZZZZ\"]",
      { { 6, "Missing hex digit in quad" },
        { 6, "Missing hex quad" },
        { 6, "Broken unicode character" },
        { 3, "Expected value while parsing array" } } },
    { "[\"\\u12\"]",
      { { 6, "Missing hex digit in quad" },
        { 6, "Missing hex quad" },
        { 6, "Broken unicode character" },
        { 3, "Expected value while parsing array" } } },
    { "[\"\\udc00\"]",
      { { 6, "Invalid high character in surrogate pair" },
        { 6, "Broken unicode character" },
        { 3, "Expected value while parsing array" } } },
    { "[\"\\ud800x\"]",
      { { 6, "Missing low character in surrogate pair" },
        { 6, "Broken unicode character" },
        { 3, "Expected value while parsing array" } } },
    { "[\"\\ud800\\n\"]",
      { { 6, "Missing low character in surrogate pair" },
        { 6, "Broken unicode character" },
        { 3, "Expected value while parsing array" } } },
    { "[\"\\ud800\\u00zz\"]",
      { { 6, "Missing hex digit in quad" },
        { 6, "Missing low character in surrogate pair" },
        { 6, "Broken unicode character" },
        { 3, "Expected value while parsing array" } } },
    { "[\"\\ud800\\u0041\"]",
      { { 6, "Invalid low surrogate char" },
        { 6, "Broken unicode character" },
        { 3, "Expected value while parsing array" } } },
    { "[\"\\ud800\\ud800\"]",
      { { 6, "Invalid low surrogate char" },
        { 6, "Broken unicode character" },
        { 3, "Expected value while parsing array" } } },
    // Trailing commas
    { "[1,]", { { 9, "Trailing comma disallowed in array" } } },
    { "[1 , \n]", { { 9, "Trailing comma disallowed in array" } } },
    { "{\"a\":1,}", { { 9, "Trailing comma disallowed in object" } } },
    // Early end of input
    { "", { { 11, "Unexpected end of string" } } },
    { " \n\t", { { 11, "Unexpected end of string" } } },
    { "[", { { 11, "End of input while parsing array" } } },
    { "[1,", { { 11, "End of input while parsing array" } } },
    { "{", { { 11, "End of input while parsing object" } } },
    { "{\"a\":1", { { 11, "End of input while parsing object" } } },
    { "{\"a\":",
      { { 11, "Unexpected end of string" }, { 3, "Object value expected for key: a" } } },
    { "[\"abc",
      { { 11, "Unexpected EOF while parsing string" },
        { 3, "Expected value while parsing array" } } },
    { "[\"a\\",
      { { 11, "Unexpected EOF while parsing string" },
        { 3, "Expected value while parsing array" } } },
    { "[\"\\u00",
      { { 11, "Unexpected EOF while parsing string" },
        { 3, "Expected value while parsing array" } } },
    { "[\"\\ud800",
      { { 11, "Unexpected EOF while parsing string" },
        { 3, "Expected value while parsing array" } } },
    { "[\"\\ud800\\",
      { { 11, "Unexpected EOF while parsing string" },
        { 3, "Expected value while parsing array" } } },
    { "{\"ab",
      { { 11, "Unexpected EOF while parsing string" }, { 3, "Object key string expected" } } },
};

// gtest finds this overload by argument-dependent lookup in the same namespace. It names each
// parameterised case by its quoted input instead of printing the struct's raw bytes.
void PrintTo(const Failure &failure, std::ostream *out)
{
    *out << '\'' << failure.input << '\'';
}

// The fixture has no state of its own. Each instantiation receives one Failures row through
// GetParam().
class ParserFailure : public testing::TestWithParam<Failure>
{
};

TEST_P(ParserFailure, tracesEachErrorInnermostFirst)
{
    const Failure &failure = GetParam();
    // A fresh parser for each row keeps a trace from an earlier case out of this one.
    SBJsonParser parser;
    // Receives the outermost error through the out-parameter. It is checked against the last trace
    // entry below.
    Error last;
    EXPECT_FALSE(parser.objectWithString(QByteArray(failure.input), &last).isValid());

    const QList<Error> &trace = parser.errorTrace();
    // ASSERT rather than EXPECT, so that a length mismatch stops the test before the loop indexes
    // past the end of either list.
    ASSERT_EQ(trace.size(), qsizetype(failure.trace.size()));
    for (qsizetype i = 0; i < trace.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(trace[i].domain(), SBJsonErrorDomain);
        // The table uses size_t indices while the trace uses signed qsizetype, hence the casts.
        EXPECT_EQ(trace[i].code(), failure.trace[size_t(i)].first);
        EXPECT_EQ(trace[i].userInfo().value(Error::LocalizedDescriptionKey).toString(),
                  QString::fromUtf8(failure.trace[size_t(i)].second));
        // The innermost entry wraps nothing. Every later entry must wrap the entry just before it,
        // compared by description rather than by identity, so "[+1]" needs entry 1's underlying
        // error to read "Leading + disallowed in number".
        if (i == 0) {
            EXPECT_EQ(trace[i].underlyingError(), nullptr);
        } else {
            ASSERT_NE(trace[i].underlyingError(), nullptr);
            EXPECT_EQ(trace[i].underlyingError()->localizedDescription(),
                      trace[i - 1].localizedDescription());
        }
    }
    // The out-parameter holds the outermost error, not the first one raised. For "[+1]" that is
    // code 3, not code 2.
    EXPECT_EQ(last.code(), trace.constLast().code());
    EXPECT_EQ(last.localizedDescription(), trace.constLast().localizedDescription());

    // The text form of the same input fails the same way.
    SBJsonParser textParser;
    // The QString overload must produce a trace of the same length. Only the length is compared
    // here, not the codes.
    EXPECT_FALSE(textParser.objectWithString(QString::fromUtf8(failure.input)).isValid());
    EXPECT_EQ(textParser.errorTrace().size(), trace.size());
}

// ValuesIn expands the table into one test per row, each labelled through PrintTo.
INSTANTIATE_TEST_SUITE_P(AllCodes, ParserFailure, testing::ValuesIn(Failures));

TEST(SBJsonParser, nilInputFailsWithCode12)
{
    SBJsonParser parser;
    // A null QString is rejected before any scanning, with a single entry: code 12, "Input was
    // 'nil'".
    EXPECT_FALSE(parser.objectWithString(QString()).isValid());
    ASSERT_EQ(parser.errorTrace().size(), 1);
    EXPECT_EQ(parser.errorTrace()[0].code(), 12);
    EXPECT_EQ(parser.errorTrace()[0].localizedDescription(), QStringLiteral("Input was 'nil'"));

    // Reusing the parser is fine because each call replaces the trace, so entry 0 belongs to this
    // call.
    EXPECT_FALSE(parser.objectWithString(QByteArray()).isValid());
    EXPECT_EQ(parser.errorTrace()[0].code(), 12);
    // An empty but non-null text is an early end, not nil.
    EXPECT_FALSE(parser.objectWithString(QStringLiteral("")).isValid());
    // This matches the "" row of Failures: empty text reaches the scanner and runs out of input.
    EXPECT_EQ(parser.errorTrace()[0].code(), 11);
}

// Each enclosing container adds one wrapper, innermost first. For "tru" that gives four entries:
// the literal error, the "inner" key, the array, then the "outer" key. The integer 1 that precedes
// it in the array adds nothing.
TEST(SBJsonParser, nestedFailureIsWrappedByEveryEnclosingScan)
{
    SBJsonParser parser;
    EXPECT_FALSE(parser.objectWithString(QByteArray(R"({"outer":[1,{"inner":tru}]})")).isValid());
    QStringList messages;
    for (const Error &error : parser.errorTrace())
        messages << error.localizedDescription();
    EXPECT_EQ(messages,
              QStringList({ "Expected 'true'", "Object value expected for key: inner",
                            "Expected value while parsing array",
                            "Object value expected for key: outer" }));
}

TEST(SBJsonParser, successClearsThePreviousTrace)
{
    SBJsonParser parser;
    EXPECT_FALSE(parser.objectWithString(QByteArray("[x]")).isValid());
    EXPECT_FALSE(parser.errorTrace().isEmpty());
    Error error;
    // The previous "[x]" call left a trace behind. A successful parse must empty it and leave the
    // out-parameter null.
    EXPECT_TRUE(parser.objectWithString(QByteArray("[1]"), &error).isValid());
    EXPECT_TRUE(parser.errorTrace().isEmpty());
    EXPECT_TRUE(error.isNull());
}

// Depth counts opening brackets, so nestedArrays(3) is "[[[]]]", three levels.
QByteArray nestedArrays(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

TEST(SBJsonParser, nestingIsLimitedTo512ByDefault)
{
    SBJsonParser parser;
    EXPECT_EQ(parser.maxDepth(), 512u);
    // The limit is inclusive: exactly 512 levels are accepted.
    EXPECT_TRUE(parser.objectWithString(nestedArrays(512)).isValid());

    // 513 levels fail with 513 trace entries. The innermost array raises code 7, and each of the
    // 512 arrays around it adds its own "Expected value while parsing array" wrapper.
    EXPECT_FALSE(parser.objectWithString(nestedArrays(513)).isValid());
    const QList<Error> &trace = parser.errorTrace();
    ASSERT_EQ(trace.size(), 513);
    EXPECT_EQ(trace[0].code(), 7);
    EXPECT_EQ(trace[0].localizedDescription(), QStringLiteral("Nested too deep"));
    EXPECT_EQ(trace.constLast().localizedDescription(),
              QStringLiteral("Expected value while parsing array"));

    // Builds 513 objects nested through the key "k" around the value 1. Objects count toward the
    // same depth limit as arrays.
    QByteArray objects;
    for (int i = 0; i < 513; ++i)
        objects += "{\"k\":";
    objects += "1" + QByteArray(513, '}');
    EXPECT_FALSE(parser.objectWithString(objects).isValid());
    EXPECT_EQ(parser.errorTrace()[0].code(), 7);
}

TEST(SBJsonParser, maxDepthZeroMeansNoLimitAndSmallLimitsHold)
{
    SBJsonParser parser;
    parser.setMaxDepth(0);
    // With a limit of 0, 2000 levels parse.
    EXPECT_TRUE(parser.objectWithString(nestedArrays(2000)).isValid());
    parser.setMaxDepth(2);
    // With a limit of 2, an array holding an object is 2 levels and passes. An array added inside
    // that object makes 3 levels and fails with code 7.
    EXPECT_TRUE(parser.objectWithString(QByteArray("[{\"a\":1}]")).isValid());
    EXPECT_FALSE(parser.objectWithString(QByteArray("[{\"a\":[]}]")).isValid());
    EXPECT_EQ(parser.errorTrace()[0].code(), 7);
}

TEST(SBJsonParser, controlBytesAreFoundAtEveryPositionOfALongString)
{
    // Strings are scanned in blocks; a control byte must be caught wherever
    // it falls relative to a block.
    for (int position = 0; position < 40; ++position) {
        SCOPED_TRACE(position);
        // A 40-byte run with one byte replaced by 0x01. Moving that byte across positions 0 to 39
        // places it at every offset that the block scan can meet.
        QByteArray text(40, 'a');
        text[position] = '\x01';
        SBJsonParser parser;
        // Wrapped in an array, the run produces a trace of two entries. Only the innermost message
        // is compared.
        EXPECT_FALSE(parser.objectWithString("[\"" + text + "\"]").isValid());
        ASSERT_FALSE(parser.errorTrace().isEmpty());
        EXPECT_EQ(parser.errorTrace()[0].localizedDescription(),
                  QStringLiteral("Unescaped control character '0x1'"));
    }
}

} // namespace
