#pragma once

#include <QVariant>
#include <optional>

namespace tavik {

// Which of QVariant's many built-in numeric types count as numbers. Every
// writer (user defaults, keyed archives, property lists, JSON) asks here, so
// a value that one of them stores as a number no other one rejects.
class VariantKinds
{
public:
    VariantKinds() = delete;

    enum class NumberKind { NotANumber, Integer, Real };

    // Booleans are not numbers here: every writer keeps them apart. Plain
    // `char` is left out too, being text as often as a number.
    static NumberKind numberKind(int typeId);
    static bool isNumber(int typeId) { return numberKind(typeId) != NumberKind::NotANumber; }

    // An integer-kind value as a signed 64-bit number; nothing for an
    // unsigned value above that range or a value of another kind.
    static std::optional<qint64> exactInteger(const QVariant &value);

    // A number of either kind clamped into 64 bits (a real is truncated, NaN
    // is 0); 0 for a value of another kind.
    static qint64 saturatedInteger(const QVariant &value);
};

} // namespace tavik
