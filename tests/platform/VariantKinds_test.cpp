/*
 * Checks how VariantKinds sorts a QVariant's stored type into integer, real or not a number, and
 * how it converts a value to qint64 either exactly or by clamping. It then checks that the
 * property list writer, the keyed archiver and the user defaults store all read back every integer
 * kind that converts exactly. The kindCases table drives both the classification test and the
 * writer round trips. A last test checks that both serializers give empty output for an unsigned
 * value above the qint64 range.
 */
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/VariantKinds.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>
#include <limits>

using tavik::VariantKinds;
using Kind = VariantKinds::NumberKind;

namespace {

// One row of expectations: exact is nullopt where the value has no lossless qint64 form, and
// saturated is what the clamping conversion gives instead.
struct KindCase
{
    const char *label;
    QVariant value;
    Kind kind;
    std::optional<qint64> exact;
    qint64 saturated;
};

// For example, quint64(1) << 63 is one past qint64's maximum, so exact is nullopt and saturated
// clamps to the maximum. Reals truncate toward zero (-2.75 gives -2), NaN gives 0, and non-numbers
// such as bool, char and text give 0.
const KindCase kindCases[] = {
    { "int", QVariant(-7), Kind::Integer, -7, -7 },
    { "uint", QVariant(7u), Kind::Integer, 7, 7 },
    { "long", QVariant::fromValue(-7L), Kind::Integer, -7, -7 },
    { "unsigned long", QVariant::fromValue(7UL), Kind::Integer, 7, 7 },
    { "long long", QVariant(qint64(-1) << 40), Kind::Integer, qint64(-1) << 40, qint64(-1) << 40 },
    { "short", QVariant::fromValue(short(-7)), Kind::Integer, -7, -7 },
    { "unsigned short", QVariant::fromValue(ushort(7)), Kind::Integer, 7, 7 },
    { "signed char", QVariant::fromValue(static_cast<signed char>(-7)), Kind::Integer, -7, -7 },
    { "unsigned char", QVariant::fromValue(uchar(7)), Kind::Integer, 7, 7 },
    { "largest signed as unsigned", QVariant(quint64(std::numeric_limits<qint64>::max())),
      Kind::Integer, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max() },
    { "unsigned above the signed range", QVariant(quint64(1) << 63), Kind::Integer, std::nullopt,
      std::numeric_limits<qint64>::max() },
    { "double", QVariant(-2.75), Kind::Real, std::nullopt, -2 },
    { "float", QVariant(2.5f), Kind::Real, std::nullopt, 2 },
    { "huge double", QVariant(1e300), Kind::Real, std::nullopt,
      std::numeric_limits<qint64>::max() },
    { "NaN", QVariant(std::numeric_limits<double>::quiet_NaN()), Kind::Real, std::nullopt, 0 },
    { "bool", QVariant(true), Kind::NotANumber, std::nullopt, 0 },
    { "char", QVariant::fromValue('7'), Kind::NotANumber, std::nullopt, 0 },
    { "text", QVariant(QStringLiteral("7")), Kind::NotANumber, std::nullopt, 0 },
    { "invalid", QVariant(), Kind::NotANumber, std::nullopt, 0 },
};

} // namespace

TEST(VariantKinds, numbersAreToldApartByKindAndRange)
{
    for (const KindCase &c : kindCases) {
        // numberKind is given only the type id, so the kind depends on the stored type and never
        // on the value.
        EXPECT_EQ(VariantKinds::numberKind(c.value.typeId()), c.kind) << c.label;
        EXPECT_EQ(VariantKinds::exactInteger(c.value), c.exact) << c.label;
        EXPECT_EQ(VariantKinds::saturatedInteger(c.value), c.saturated) << c.label;
    }
}

// The writers ask the same question, so a number one of them keeps no other
// one refuses.
TEST(VariantKinds, everyWriterKeepsEveryIntegerKind)
{
    // Defaults are kept in a JSON file under the test home directory, so each run starts from its
    // own file.
    tavik::UserDefaults defaults(QDir(tavik::test::testHome()).filePath(QStringLiteral("d.json")));
    for (const KindCase &c : kindCases) {
        // Only rows with a lossless qint64 value take part; the unsigned value above the signed
        // range is covered by the last test.
        if (c.kind != Kind::Integer || !c.exact)
            continue;
        // Every writer is expected to give back the value as a qint64 variant, whatever width was
        // stored, so the expected value is built from exact.
        const QVariant expected(*c.exact);
        EXPECT_EQ(tavik::PropertyList::read(tavik::PropertyList::write(c.value)), expected)
            << c.label;
        EXPECT_EQ(tavik::KeyedUnarchiver::unarchiveVariantWithData(
                      tavik::KeyedArchiver::archivedDataWithRootObject(c.value)),
                  expected)
            << c.label;
        // The same key is overwritten on each row, so each read sees only the value just set.
        defaults.setObject(QStringLiteral("k"), c.value);
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("k")), *c.exact) << c.label;
    }
}

TEST(VariantKinds, writersRefuseUnsignedValuesTheyCannotReadBack)
{
    // 2^63 is the smallest unsigned value that qint64 cannot hold.
    const QVariant tooLarge(quint64(1) << 63);
    EXPECT_TRUE(tavik::PropertyList::write(tooLarge).isEmpty());
    EXPECT_TRUE(tavik::KeyedArchiver::archivedDataWithRootObject(tooLarge).isEmpty());
}
