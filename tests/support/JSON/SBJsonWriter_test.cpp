// The writer: layout, escapes, numbers, failures, and reading back what it
// wrote.

#include "support/JSON/SBJson.h"

#include <QDateTime>
#include <QVariantHash>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace tavik;

namespace {

QString write(const QVariant &value, bool sortKeys = false, bool humanReadable = false)
{
    SBJsonWriter writer;
    writer.setSortKeys(sortKeys);
    writer.setHumanReadable(humanReadable);
    const QString json = writer.stringWithObject(value);
    EXPECT_TRUE(writer.errorTrace().isEmpty())
        << qPrintable(describeErrorTrace(writer.errorTrace()));
    return json;
}

TEST(SBJsonWriter, escapesQuotesBackslashesAndControlCharacters)
{
    const QString text = QStringLiteral(u"\"\\\b\t\n\f\r") + QChar(0x01) + QChar(0x1f)
        + QStringLiteral(u"/é😀\x7f");
    EXPECT_EQ(write(QVariantList { text }),
              QStringLiteral(u"[\"\\\"\\\\\\b\\t\\n\\f\\r\\u0001\\u001f/é😀\x7f\"]"));
    EXPECT_EQ(write(QVariantList { QString(QChar(0)) + QChar(0x1b) }),
              QStringLiteral("[\"\\u0000\\u001b\"]"));
}

TEST(SBJsonWriter, writesEachKindOfValue)
{
    const QVariantList values {
        qint64(-2),
        std::numeric_limits<qint64>::max(),
        std::numeric_limits<quint64>::max(),
        42,
        1.5,
        0.1,
        1e300,
        true,
        false,
        jsonNull(),
        QVariant::fromValue(*JsonDecimal::fromText("1.50e3")),
        QStringList { "a", "b" },
        QVariantMap {},
        QVariantList {},
    };
    EXPECT_EQ(write(values),
              QStringLiteral("[-2,9223372036854775807,18446744073709551615,42,1.5,0.1,1e+300,"
                             "true,false,null,1.50e3,[\"a\",\"b\"],{},[]]"));
}

TEST(SBJsonWriter, sortKeysOrdersTheMembersOfAHash)
{
    QVariantHash hash;
    QStringList keys;
    for (int i = 0; i < 40; ++i) {
        keys << QStringLiteral("key%1").arg(i);
        hash.insert(keys.constLast(), i);
    }
    keys.sort();
    QStringList members;
    for (const QString &key : keys)
        members << QStringLiteral("\"%1\":%2").arg(key).arg(hash.value(key).toInt());
    EXPECT_EQ(write(QVariantMap { { "h", hash } }, true),
              QStringLiteral("{\"h\":{%1}}").arg(members.join(QLatin1Char(','))));
}

TEST(SBJsonWriter, humanReadableIndentsTwoBlanksPerLevel)
{
    const QVariantMap value {
        { "list", QVariantList { 1, QVariantMap { { "k", "v" } } } },
        { "empty", QVariantList {} },
        { "none", QVariantMap {} },
    };
    EXPECT_EQ(write(value, true, true),
              QStringLiteral("{\n"
                             "  \"empty\" : [],\n"
                             "  \"list\" : [\n"
                             "    1,\n"
                             "    {\n"
                             "      \"k\" : \"v\"\n"
                             "    }\n"
                             "  ],\n"
                             "  \"none\" : {}\n"
                             "}"));
}

struct WriterFailure
{
    const char *name;
    QVariant value;
    std::vector<std::pair<int, QString>> trace; // innermost first; "*" ends a prefix match
};

TEST(SBJsonWriter, failuresTraceTheirCauses)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const WriterFailure failures[] = {
        { "NaN", QVariantList { nan }, { { 1, "NaN is not a valid number in JSON" } } },
        { "infinity", QVariantList { inf }, { { 1, "Infinity is not a valid number in JSON" } } },
        { "minus infinity",
          QVariantList { -inf },
          { { 1, "Infinity is not a valid number in JSON" } } },
        { "member",
          QVariantMap { { "k", nan } },
          { { 1, "NaN is not a valid number in JSON" },
            { 1, "Unsupported value for key k in object" } } },
        { "unsupported type",
          QVariantList { QDateTime::fromSecsSinceEpoch(0) },
          { { 1, "JSON serialisation not supported for QVariant(QDateTime*" } } },
        { "invalid element",
          QVariantList { QVariant() },
          { { 1, "JSON serialisation not supported for *" } } },
        { "string top level", QString("text"), { { 4, "Not valid type for JSON" } } },
        { "number top level", 5, { { 4, "Not valid type for JSON" } } },
        { "null top level", jsonNull(), { { 4, "Not valid type for JSON" } } },
        { "invalid top level", QVariant(), { { 4, "Not valid type for JSON" } } },
    };
    for (const WriterFailure &failure : failures) {
        SCOPED_TRACE(failure.name);
        SBJsonWriter writer;
        Error last;
        EXPECT_TRUE(writer.stringWithObject(failure.value, &last).isNull());
        const QList<Error> &trace = writer.errorTrace();
        ASSERT_EQ(trace.size(), qsizetype(failure.trace.size()));
        for (qsizetype i = 0; i < trace.size(); ++i) {
            EXPECT_EQ(trace[i].domain(), SBJsonErrorDomain);
            EXPECT_EQ(trace[i].code(), failure.trace[size_t(i)].first);
            QString expected = failure.trace[size_t(i)].second;
            if (expected.endsWith(QLatin1Char('*')))
                EXPECT_TRUE(trace[i].localizedDescription().startsWith(expected.chopped(1)))
                    << qPrintable(trace[i].localizedDescription());
            else
                EXPECT_EQ(trace[i].localizedDescription(), expected);
        }
        EXPECT_EQ(last.localizedDescription(), trace.constLast().localizedDescription());
    }
}

TEST(SBJsonWriter, nestingIsLimitedLikeTheReader)
{
    QVariant value = QVariantList {};
    for (int i = 1; i < 512; ++i)
        value = QVariantList { value };
    SBJsonWriter writer;
    EXPECT_FALSE(writer.stringWithObject(value).isNull());
    EXPECT_TRUE(writer.stringWithObject(QVariantList { value }).isNull());
    EXPECT_EQ(writer.errorTrace()[0].localizedDescription(), QStringLiteral("Nested too deep"));
    EXPECT_EQ(writer.errorTrace()[0].code(), 7);
}

// A stream-contents reply in miniature, with every kind of value and the
// escapes the service sends.
const char ReaderReply[] = R"({
  "direction": "ltr", "id": "user\/123\/state\/com.google\/reading-list", "updated": 1357000000,
  "items": [
    {"crawlTimeMsec": "1357000000123", "timestampUsec": "1357000000123456",
     "id": "tag:google.com,2005:reader\/item\/0123456789abcdef",
     "categories": ["user\/123\/state\/com.google\/read", "Linux"],
     "title": "Caf\u00e9 \"news\" \ud83d\ude00 — ünïcödé", "published": 1357000000, "updated": 1357000005,
     "canonical": [{"href": "http:\/\/example.org\/a"}],
     "alternate": [{"href": "http:\/\/example.org\/a", "type": "text\/html"}],
     "summary": {"direction": "ltr", "content": "<p class=\"x\">line\nbreak\ttab<\/p>"},
     "author": "A. Writer", "likingUsers": [], "comments": [], "annotations": [],
     "origin": {"streamId": "feed\/http:\/\/example.org\/feed", "title": "Example", "htmlUrl": "http:\/\/example.org\/"},
     "score": 0.75, "big": 123456789012345678901234, "flag": true, "gone": null}
  ]
})";

TEST(SBJsonCodec, aReaderReplySurvivesARoundTrip)
{
    const QVariant reply = JSONValue(QByteArray(ReaderReply));
    ASSERT_TRUE(reply.isValid());
    const QVariantMap item = reply.toMap().value("items").toList().value(0).toMap();
    EXPECT_EQ(item.value("title").toString(), QStringLiteral(u"Café \"news\" 😀 — ünïcödé"));
    EXPECT_EQ(item.value("published").metaType(), QMetaType::fromType<qint64>());

    for (bool humanReadable : { false, true }) {
        SBJsonWriter writer;
        writer.setHumanReadable(humanReadable);
        const QString json = writer.stringWithObject(reply);
        ASSERT_FALSE(json.isNull());
        EXPECT_EQ(JSONValue(json), reply) << qPrintable(json);
        // Written again, the text is stable.
        EXPECT_EQ(writer.stringWithObject(JSONValue(json)), json);
    }
    EXPECT_EQ(JSONRepresentation(reply), SBJsonWriter().stringWithObject(reply));
    EXPECT_TRUE(JSONRepresentation(QStringLiteral("fragment")).isNull());
}

} // namespace
