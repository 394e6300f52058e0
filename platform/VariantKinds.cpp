/*
 * Sorts QVariant type ids into integer, real and not-a-number kinds, and turns numbers into qint64
 * without wrapping. exactInteger() answers only for integer types whose value fits.
 * saturatedInteger() clamps huge unsigned and real values to the qint64 bounds and gives 0 for NaN
 * and for non-numbers.
 */
#include "platform/VariantKinds.h"

#include <cmath>
#include <limits>

namespace tavik {

namespace {

// Unsigned values are read with toULongLong, because toLongLong would wrap anything above the
// qint64 maximum into a negative number.
bool isUnsigned(int typeId)
{
    switch (typeId) {
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

qint64 saturatedReal(double value)
{
    if (std::isnan(value))
        return 0;
    // That literal rounds to 2^63 as a double, so this test catches every value too large to cast,
    // since an out-of-range cast is undefined.
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    // The cast truncates toward zero, so -2.7 gives -2.
    return static_cast<qint64>(value);
}

} // namespace

// Bool and character types are not listed, so they count as NotANumber.
VariantKinds::NumberKind VariantKinds::numberKind(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return NumberKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return NumberKind::Real;
    default:
        return NumberKind::NotANumber;
    }
}

std::optional<qint64> VariantKinds::exactInteger(const QVariant &value)
{
    const int type = value.typeId();
    if (numberKind(type) != NumberKind::Integer)
        return std::nullopt;
    if (isUnsigned(type)) {
        const qulonglong number = value.toULongLong();
        // A quint64 of 2^63 or more has no exact qint64 and gives nullopt.
        if (number > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(number);
    }
    return value.toLongLong();
}

qint64 VariantKinds::saturatedInteger(const QVariant &value)
{
    switch (numberKind(value.typeId())) {
    case NumberKind::Integer:
        // Only a large unsigned value falls outside.
        return exactInteger(value).value_or(std::numeric_limits<qint64>::max());
    case NumberKind::Real:
        return saturatedReal(value.toDouble());
    case NumberKind::NotANumber:
        break;
    }
    // Non-numbers give 0, so a text "12" gives 0 here; callers parse text themselves beforehand.
    return 0;
}

} // namespace tavik
