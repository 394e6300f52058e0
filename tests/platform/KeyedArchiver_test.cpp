/*
 * Tests the keyed archiver and unarchiver with test-only record classes held in a per-test
 * registry. Records write their fields by key in encodeWithCoder and read the same keys back in
 * initWithCoder, naming the classes each nested object may be. A decode builds only classes that
 * are both registered and allowed for that call. Archives are the "TVKA" magic, a version byte,
 * then one CBOR value, with each object as tag 27 over a class name and a field map. The helpers
 * build that shape by hand, so tests can feed wrong kinds, forbidden classes, throwing decoders
 * and corrupt bytes, and check that each yields no result.
 */
#include "platform/ArchivableRegistry.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QPoint>
#include <QRandomGenerator>
#include <QSize>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace tavik;

namespace {

// Smallest nested record, with two strings under fixed keys. initWithCoder returns true whatever
// it reads, so any refusal of a Comment in these tests comes from the unarchiver.
struct Comment : Archivable
{
    QString text;
    QString user;

    // The name that is stored for the object and matched against the registry and the allowed
    // lists on decode.
    QString className() const override { return QStringLiteral("Comment"); }
    void encodeWithCoder(KeyedArchiver &coder) const override
    {
        coder.encodeString(QStringLiteral("text"), text);
        coder.encodeString(QStringLiteral("user"), user);
    }
    bool initWithCoder(KeyedUnarchiver &coder) override
    {
        text = coder.decodeString(QStringLiteral("text"));
        user = coder.decodeString(QStringLiteral("user"));
        return true;
    }
};

// One field of every kind the coder knows, nested records included.
struct Record : Archivable
{
    // Holds non-ASCII text in the full record, and stays null in a default one, where the list
    // test checks that nullness survives.
    QString title;
    QString htmlUrl; // may be null
    bool unread = false;
    qint32 count = 0;
    qint64 itemID = 0;
    double score = 0;
    // Set in the full record to a zone other than UTC; updated is never set, so it checks that an
    // invalid date round-trips as invalid.
    QDateTime published;
    QDateTime updated;
    QByteArray icon;
    QStringList labels;
    QMap<QString, QString> enclosures;
    // A free-form variant tree, which may itself hold records as ArchivablePtr values.
    QVariant extra;
    std::shared_ptr<Comment> pinned;
    QList<std::shared_ptr<Comment>> comments;
    // Held as base pointers, so its decode names the allowed classes but returns no typed Comment.
    QMap<QString, ArchivablePtr> byAuthor;
    // Recursive field: the depth tests nest records through it, and the unwritable-graph test
    // points it back at its own record.
    std::shared_ptr<Record> child;

    QString className() const override { return QStringLiteral("Record"); }
    // Each field goes under its own key; initWithCoder must read the same keys for the round trip
    // to bring the values back.
    void encodeWithCoder(KeyedArchiver &coder) const override
    {
        coder.encodeString(QStringLiteral("title"), title);
        coder.encodeString(QStringLiteral("htmlUrl"), htmlUrl);
        coder.encodeBool(QStringLiteral("unread"), unread);
        coder.encodeInt32(QStringLiteral("count"), count);
        coder.encodeInt64(QStringLiteral("itemID"), itemID);
        coder.encodeDouble(QStringLiteral("score"), score);
        coder.encodeDate(QStringLiteral("published"), published);
        coder.encodeDate(QStringLiteral("updated"), updated);
        coder.encodeData(QStringLiteral("icon"), icon);
        coder.encodeStringList(QStringLiteral("labels"), labels);
        coder.encodeStringMap(QStringLiteral("enclosures"), enclosures);
        coder.encodeVariant(QStringLiteral("extra"), extra);
        coder.encodeObject(QStringLiteral("pinned"), pinned);
        coder.encodeObjectList(QStringLiteral("comments"), comments);
        coder.encodeObjectMap(QStringLiteral("byAuthor"), byAuthor);
        coder.encodeObject(QStringLiteral("child"), child);
    }
    bool initWithCoder(KeyedUnarchiver &coder) override
    {
        // Nested comments may only be Comment and the child only Record. So a Record stored under
        // "pinned" is refused, even though Record is allowed for the root.
        const QStringList comment { QStringLiteral("Comment") };
        title = coder.decodeString(QStringLiteral("title"));
        htmlUrl = coder.decodeString(QStringLiteral("htmlUrl"));
        unread = coder.decodeBool(QStringLiteral("unread"));
        count = coder.decodeInt32(QStringLiteral("count"));
        itemID = coder.decodeInt64(QStringLiteral("itemID"));
        score = coder.decodeDouble(QStringLiteral("score"));
        published = coder.decodeDate(QStringLiteral("published"));
        updated = coder.decodeDate(QStringLiteral("updated"));
        icon = coder.decodeData(QStringLiteral("icon"));
        labels = coder.decodeStringList(QStringLiteral("labels"));
        enclosures = coder.decodeStringMap(QStringLiteral("enclosures"));
        extra = coder.decodeVariant(QStringLiteral("extra"));
        pinned = coder.decodeObjectOfClass<Comment>(QStringLiteral("pinned"), comment);
        comments = coder.decodeObjectListOfClass<Comment>(QStringLiteral("comments"), comment);
        byAuthor = coder.decodeObjectMap(QStringLiteral("byAuthor"), comment);
        // The child's allowed list is separate from the comments' list, which lets a Record nest
        // inside a Record.
        child = coder.decodeObjectOfClass<Record>(QStringLiteral("child"),
                                                  { QStringLiteral("Record") });
        return true;
    }
};

// Its initWithCoder always throws. The tests use it to show that an exception inside a decoder
// leaves the unarchive with no result and does not reach the test.
struct Throwing : Archivable
{
    QString className() const override { return QStringLiteral("Throwing"); }
    void encodeWithCoder(KeyedArchiver &) const override { }
    bool initWithCoder(KeyedUnarchiver &) override { throw std::runtime_error("refused"); }
};

std::shared_ptr<Comment> makeComment(const QString &text, const QString &user)
{
    auto comment = std::make_shared<Comment>();
    comment->text = text;
    comment->user = user;
    return comment;
}

// Every kind filled, with the awkward values: non-ASCII text, empty next to
// null, extremes of the integer ranges, a date in a zone other than UTC.
std::shared_ptr<Record> makeFullRecord()
{
    auto record = std::make_shared<Record>();
    record->title = QStringLiteral("Grüße aus Köln – 東京 😀");
    record->unread = true;
    // The extremes of both integer widths, so that a narrowing or a sign slip on either coder
    // shows.
    record->count = std::numeric_limits<qint32>::min();
    record->itemID = std::numeric_limits<qint64>::max();
    record->score = -0.125;
    // A Berlin time with milliseconds; the round trip expects the same instant back, but in UTC.
    record->published = QDateTime(QDate(2012, 3, 4), QTime(5, 6, 7, 890),
                                  QTimeZone(QByteArrayLiteral("Europe/Berlin")));
    // The explicit length 8 keeps the leading zero byte and what follows; without it the array
    // would stop at that byte.
    record->icon = QByteArray("\x00\xff\x01 tiff", 8);
    // The empty second label is checked below to come back empty, not null.
    record->labels = { QStringLiteral("user/-/label/Neu"), QStringLiteral("") };
    record->enclosures = { { QStringLiteral("clip.mp3"), QStringLiteral("http://a.example/c.mp3") },
                           { QStringLiteral("bild ä.png"), QStringLiteral("") } };
    // Mixes integer, double, bool, null, text, bytes and a UTC date in one list, adds an empty
    // map, and puts a Comment inside the tree.
    record->extra = QVariantMap {
        { QStringLiteral("list"),
          QVariantList { qint64(-1), 2.5, true, QVariant(), QStringLiteral("ß"), QByteArray("raw"),
                         QDateTime::fromMSecsSinceEpoch(1'000'000'000'123, Qt::UTC) } },
        { QStringLiteral("empty"), QVariantMap() },
        { QStringLiteral("record"),
          QVariant::fromValue<ArchivablePtr>(
              makeComment(QStringLiteral("in tree"), QStringLiteral("x"))) },
    };
    // The null user checks that a null string inside a nested object stays null.
    record->pinned = makeComment(QStringLiteral("first!"), QString());
    record->comments = { makeComment(QStringLiteral("Ça va?"), QStringLiteral("Zoë")),
                         makeComment(QString(""), QStringLiteral("anon")) };
    // The same Comment object as the first list entry. With no back-references it is stored and
    // decoded again under this key.
    record->byAuthor = { { QStringLiteral("Zoë"), record->comments.first() } };
    record->child = std::make_shared<Record>();
    record->child->title = QStringLiteral("child");
    return record;
}

// Prepends the magic and version byte to the CBOR of root. This lets tests hand the unarchiver
// shapes the archiver itself would not produce.
QByteArray archiveOf(const QCborValue &root)
{
    return QByteArrayLiteral("TVKA\x01") + root.toCbor();
}

// One object as tag 27 over [class name, field map]. An empty map decodes to a default record,
// which the wrong-kind test uses as its baseline.
QCborValue objectCbor(const QString &className, const QCborMap &fields)
{
    return QCborValue(QCborTag(27), QCborArray { className, fields });
}

// Each test gets a fresh registry that knows the three test classes. Every decode passes it
// explicitly, because the process-wide registry knows none of them.
class KeyedArchiverTest : public testing::Test
{
protected:
    KeyedArchiverTest()
    {
        registry.registerClass<Record>(QStringLiteral("Record"));
        registry.registerClass<Comment>(QStringLiteral("Comment"));
        registry.registerClass<Throwing>(QStringLiteral("Throwing"));
    }

    // By default allows Record and Comment but not Throwing, so Throwing must be allowed
    // explicitly where it is used.
    std::shared_ptr<Record> decodeRecord(const QByteArray &data,
                                         const QStringList &allowed = everyClass) const
    {
        return KeyedUnarchiver::unarchiveObjectOfClass<Record>(data, allowed, registry);
    }

    static inline const QStringList everyClass { QStringLiteral("Record"),
                                                 QStringLiteral("Comment") };
    ArchivableRegistry registry;
};

// Checks the nullness of both strings as well, since QString equality treats null and empty as
// equal. ASSERT_TRUE returns only from this helper, so the caller goes on after a failed cast.
void expectSameComment(const ArchivablePtr &actual, const std::shared_ptr<Comment> &expected)
{
    const auto comment = std::dynamic_pointer_cast<Comment>(actual);
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->text, expected->text);
    EXPECT_EQ(comment->text.isNull(), expected->text.isNull());
    EXPECT_EQ(comment->user, expected->user);
    EXPECT_EQ(comment->user.isNull(), expected->user.isNull());
}

} // namespace

TEST_F(KeyedArchiverTest, recordWithEveryFieldKindSurvivesRoundTrip)
{
    const auto original = makeFullRecord();
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(original);
    ASSERT_FALSE(data.isEmpty());

    const auto decoded = decodeRecord(data);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->title, original->title);
    EXPECT_TRUE(decoded->htmlUrl.isNull()) << "a nil string stays nil";
    EXPECT_TRUE(decoded->unread);
    EXPECT_EQ(decoded->count, original->count);
    EXPECT_EQ(decoded->itemID, original->itemID);
    EXPECT_EQ(decoded->score, original->score);
    // QDateTime equality compares instants, so the Berlin time equals its decode; the next check
    // pins the decoded spec to UTC.
    EXPECT_EQ(decoded->published, original->published) << "the same instant";
    EXPECT_EQ(decoded->published.timeSpec(), Qt::UTC);
    EXPECT_FALSE(decoded->updated.isValid());
    EXPECT_EQ(decoded->icon, original->icon);
    EXPECT_EQ(decoded->labels, original->labels);
    EXPECT_FALSE(decoded->labels.last().isNull()) << "an empty string must not turn nil";
    EXPECT_EQ(decoded->enclosures, original->enclosures);

    // The decoded Comment in the tree is a new object, so it is taken out and checked by field
    // before the rest of the map is compared whole.
    QVariantMap extra = decoded->extra.toMap();
    const ArchivablePtr inTree = extra.take(QStringLiteral("record")).value<ArchivablePtr>();
    expectSameComment(inTree, makeComment(QStringLiteral("in tree"), QStringLiteral("x")));
    QVariantMap expectedExtra = original->extra.toMap();
    expectedExtra.remove(QStringLiteral("record"));
    EXPECT_EQ(extra, expectedExtra);

    expectSameComment(decoded->pinned, original->pinned);
    ASSERT_EQ(decoded->comments.size(), 2);
    expectSameComment(decoded->comments.at(0), original->comments.at(0));
    expectSameComment(decoded->comments.at(1), original->comments.at(1));
    // The map keys match and the one value carries the first comment's fields, although it is
    // stored apart from the list.
    ASSERT_EQ(decoded->byAuthor.keys(), original->byAuthor.keys());
    expectSameComment(decoded->byAuthor.first(), original->comments.first());
    ASSERT_TRUE(decoded->child);
    EXPECT_EQ(decoded->child->title, QStringLiteral("child"));
    // The child was built with no child of its own, and none must appear on decode.
    EXPECT_FALSE(decoded->child->child);
}

TEST_F(KeyedArchiverTest, rootsOtherThanOneRecordSurviveRoundTrip)
{
    // The per-account archives hold a bare reply text.
    const QString reply = QStringLiteral("<object><list name=\"subscriptions\"/></object>");
    // An empty allowed list is enough for a plain string root, because no class is built.
    const auto text = KeyedUnarchiver::unarchiveVariantWithData(
        KeyedArchiver::archivedDataWithRootObject(QVariant(reply)), {}, registry);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->toString(), reply);

    // The per-stream article lists are a list of records.
    const QList<std::shared_ptr<Record>> records { makeFullRecord(), std::make_shared<Record>() };
    // A list root decodes as typed Record pointers, and its order is kept.
    const auto list = KeyedUnarchiver::unarchiveObjectListWithData<Record>(
        KeyedArchiver::archivedDataWithRootObject(records), everyClass, registry);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2);
    EXPECT_EQ(list->at(0)->title, records.at(0)->title);
    // The default Record's null title stays null inside the list.
    EXPECT_TRUE(list->at(1)->title.isNull());

    const QVariantMap byKey { { QStringLiteral("a"),
                                QVariant::fromValue<ArchivablePtr>(records.at(0)) },
                              { QStringLiteral("b"), QVariantList() } };
    const auto tree = KeyedUnarchiver::unarchiveVariantWithData(
        KeyedArchiver::archivedDataWithRootObject(QVariant(byKey)), everyClass, registry);
    ASSERT_TRUE(tree);
    // A record as a value in a map root comes back as an ArchivablePtr that casts to Record, with
    // its nested comments.
    const auto a
        = std::dynamic_pointer_cast<Record>(tree->toMap().value("a").value<ArchivablePtr>());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->comments.size(), 2);
    // The empty list stays an empty list, not null or missing.
    EXPECT_EQ(tree->toMap().value("b"), QVariant(QVariantList()));
}

// No back-references: a record reached twice is stored twice and comes back
// as two equal, separate objects.
TEST_F(KeyedArchiverTest, sharedRecordComesBackAsSeparateCopies)
{
    auto record = std::make_shared<Record>();
    const auto shared = makeComment(QStringLiteral("twice"), QStringLiteral("u"));
    record->comments = { shared, shared };
    const auto decoded = decodeRecord(KeyedArchiver::archivedDataWithRootObject(record));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->comments.size(), 2);
    // The pointers differ, so the two entries are separate decoded objects and do not alias each
    // other.
    EXPECT_NE(decoded->comments.at(0), decoded->comments.at(1));
    EXPECT_EQ(decoded->comments.at(1)->text, QStringLiteral("twice"));
}

TEST_F(KeyedArchiverTest, graphsThatCannotBeWrittenGiveNoArchive)
{
    auto loop = std::make_shared<Record>();
    // A record that is its own child cannot be written, and the archiver returns empty data for
    // it.
    loop->child = loop;
    EXPECT_TRUE(KeyedArchiver::archivedDataWithRootObject(loop).isEmpty());
    loop->child.reset(); // break the cycle for the leak checker

    // A variant kind the coder has no form for, QPoint at the root or QSize deep in extra, also
    // gives no archive at all, not one with the value dropped.
    EXPECT_TRUE(
        KeyedArchiver::archivedDataWithRootObject(QVariant::fromValue(QPoint(1, 2))).isEmpty());
    auto record = std::make_shared<Record>();
    record->extra = QVariantList { QVariant::fromValue(QSize(1, 1)) };
    EXPECT_TRUE(KeyedArchiver::archivedDataWithRootObject(record).isEmpty());
}

TEST_F(KeyedArchiverTest, onlyRegisteredAndAllowedClassesAreBuilt)
{
    auto record = makeFullRecord();
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(record);
    // The same data decodes with both classes allowed, so each refusal below comes from the
    // allowed list alone.
    ASSERT_TRUE(decodeRecord(data));

    struct Case
    {
        const char *name;
        QStringList allowed;
    };
    // With only "Record" allowed, the comments nested inside fail the whole decode, not just their
    // fields.
    const Case cases[] = {
        { "nothing allowed", {} },
        { "root class not allowed", { QStringLiteral("Comment") } },
        { "nested class not allowed", { QStringLiteral("Record") } },
        { "allowed but unregistered",
          { QStringLiteral("Record"), QStringLiteral("Comment"), QStringLiteral("Unknown") } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // "Unknown" is allowed but never registered, so an archive naming it must fail through
        // both the object and the variant entry points.
        if (c.allowed.contains(QStringLiteral("Unknown"))) {
            const QByteArray unknown = archiveOf(objectCbor(QStringLiteral("Unknown"), {}));
            EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(unknown, c.allowed, registry));
            EXPECT_FALSE(KeyedUnarchiver::unarchiveVariantWithData(unknown, c.allowed, registry));
        } else {
            EXPECT_FALSE(decodeRecord(data, c.allowed));
            EXPECT_FALSE(KeyedUnarchiver::unarchiveVariantWithData(data, c.allowed, registry));
        }
    }

    // A field restricted to comments refuses a record of another allowed class
    // in its place.
    QCborMap fields;
    // The root and the nested value are both Record, which is allowed, but "pinned" accepts only
    // Comment.
    fields.insert(QStringLiteral("pinned"), objectCbor(QStringLiteral("Record"), {}));
    EXPECT_FALSE(decodeRecord(archiveOf(objectCbor(QStringLiteral("Record"), fields))));

    // The process-wide registry knows none of the test's classes.
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(data, everyClass));
}

TEST_F(KeyedArchiverTest, valueOfWrongKindFailsTheWholeDecode)
{
    // Each case puts one value of the wrong kind under one Record key. Among them: 2^40 does not
    // fit qint32, 1.5 is not an integer, a tag-0 string that is no date, a tag-27 pair missing its
    // field map, and an unassigned simple value.
    const std::pair<const char *, QCborValue> cases[] = {
        { "title", QCborValue(12) },
        { "unread", QCborValue(1) },
        { "count", QCborValue(QStringLiteral("12")) },
        { "count", QCborValue(qint64(1) << 40) },
        { "itemID", QCborValue(1.5) },
        { "score", QCborValue(true) },
        { "published", QCborValue(QStringLiteral("2012-03-04")) },
        { "published", QCborValue(QCborTag(0), QCborValue(QStringLiteral("yesterday"))) },
        { "icon", QCborValue(QStringLiteral("text")) },
        { "labels", QCborArray { QStringLiteral("a"), 2 } },
        { "labels", QCborValue(QStringLiteral("a")) },
        { "enclosures", QCborMap { { QStringLiteral("a"), 1 } } },
        { "enclosures", QCborMap { { 1, QStringLiteral("a") } } },
        { "extra", QCborValue(QCborSimpleType(99)) },
        { "extra", QCborMap { { 1, 2 } } },
        { "pinned", QCborValue(QStringLiteral("Comment")) },
        { "pinned", QCborValue(QCborTag(27), QCborArray { QStringLiteral("Comment") }) },
        { "comments", QCborArray { 1 } },
        { "byAuthor", QCborArray {} },
    };
    // The baseline: the same fields with nothing wrong decode fine.
    ASSERT_TRUE(decodeRecord(archiveOf(objectCbor(QStringLiteral("Record"), {}))));
    // Each case is tried alone so a refusal is tied to its key. The whole record fails, not just
    // that field.
    for (const auto &[key, value] : cases) {
        SCOPED_TRACE(key);
        QCborMap fields;
        fields.insert(QString::fromLatin1(key), value);
        const QCborValue root = objectCbor(QStringLiteral("Record"), fields);
        EXPECT_FALSE(decodeRecord(archiveOf(root)));
        // Also when the bad record sits deep inside a tree.
        EXPECT_FALSE(KeyedUnarchiver::unarchiveVariantWithData(
            archiveOf(QCborArray { QCborMap { { QStringLiteral("r"), root } } }), everyClass,
            registry));
    }
}

TEST_F(KeyedArchiverTest, recordThatThrowsWhileDecodingGivesNothing)
{
    // Throwing is registered and allowed here, so only its exception can make these decodes fail.
    const QByteArray data = archiveOf(objectCbor(QStringLiteral("Throwing"), {}));
    EXPECT_FALSE(
        KeyedUnarchiver::unarchiveObjectWithData(data, { QStringLiteral("Throwing") }, registry));
    EXPECT_FALSE(
        KeyedUnarchiver::unarchiveVariantWithData(data, { QStringLiteral("Throwing") }, registry));
}

TEST_F(KeyedArchiverTest, badBytesDecodeToNothing)
{
    const QByteArray valid = KeyedArchiver::archivedDataWithRootObject(makeFullRecord());
    // The same valid archive is the baseline and the source of the truncated and altered cases.
    ASSERT_TRUE(decodeRecord(valid));

    // Wrong magic keeps the valid body after four bytes, and wrong version swaps only the version
    // byte. A single byte after a complete value is enough to refuse it. The 2^62 length headers
    // have no data behind them. Even 200 levels of arrays must fail, so the variant depth limit
    // lies below that.
    std::vector<std::pair<QString, QByteArray>> cases = {
        { "empty", QByteArray() },
        { "header only", QByteArrayLiteral("TVKA\x01") },
        { "wrong magic", QByteArrayLiteral("TVKB") + valid.mid(4) },
        { "wrong version", QByteArrayLiteral("TVKA\x02") + valid.mid(5) },
        { "bare CBOR without header", valid.mid(5) },
        { "trailing bytes", valid + QByteArrayLiteral("\x00") },
        { "byte string claiming 2^62 bytes",
          QByteArrayLiteral("TVKA\x01") + QByteArray::fromHex("5b4000000000000000") },
        { "array claiming 2^62 elements",
          QByteArrayLiteral("TVKA\x01") + QByteArray::fromHex("9b4000000000000000") },
        { "invalid UTF-8 text", QByteArrayLiteral("TVKA\x01") + QByteArray::fromHex("62c328") },
        { "arrays nested 100000 deep",
          QByteArrayLiteral("TVKA\x01") + QByteArray(100000, '\x81') + '\x01' },
        { "arrays nested 200 deep",
          QByteArrayLiteral("TVKA\x01") + QByteArray(200, '\x81') + '\x01' },
    };
    // Records nested past the depth limit, each a legal child of the next.
    QCborValue nested = objectCbor(QStringLiteral("Record"), {});
    // Each level is a legal Record child of the next, so only depth can make this fail.
    for (int i = 0; i < 200; ++i)
        nested = objectCbor(QStringLiteral("Record"),
                            QCborMap { { QStringLiteral("child"), nested } });
    cases.emplace_back("records nested 200 deep", archiveOf(nested));
    // Prefixes cut every seven bytes, starting with the empty one, must each fail.
    for (qsizetype cut = 0; cut < valid.size(); cut += 7)
        cases.emplace_back(QStringLiteral("cut at %1").arg(cut), valid.left(cut));
    // A fixed seed gives the same noise on every run, so a failing case can be repeated.
    QRandomGenerator random(20240611);
    for (int i = 0; i < 50; ++i) {
        // Lengths of 1 to 399 bytes, each byte drawn from the full 0 to 255 range.
        QByteArray noise(int(random.bounded(1, 400)), Qt::Uninitialized);
        for (char &byte : noise)
            byte = char(random.bounded(256));
        cases.emplace_back(QStringLiteral("random %1").arg(i), noise);
        // Behind a valid header, noise may by chance be one plain CBOR value
        // (a lone small integer, say); it must still never build a record.
        const QByteArray headed = QByteArrayLiteral("TVKA\x01") + noise;
        EXPECT_FALSE(decodeRecord(headed));
        (void)KeyedUnarchiver::unarchiveVariantWithData(headed, everyClass, registry);
    }

    // Every case must fail both as a record and as a variant. Headed noise is kept out of this
    // list because it may be one valid plain value.
    for (const auto &[name, data] : cases) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(decodeRecord(data));
        EXPECT_FALSE(KeyedUnarchiver::unarchiveVariantWithData(data, everyClass, registry));
    }
}
