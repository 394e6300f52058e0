#pragma once

#include <QtGlobal>
#include <limits>

namespace tavik {

// ICU's regular-expression flag bits; they are handed to the engine unchanged.
using RegexOptions = quint32;

enum RegexOption : RegexOptions {
    RegexNoOptions = 0,
    RegexCaseless = 2,
    RegexComments = 4,
    RegexMultiline = 8,
    RegexDotAll = 32,
    RegexUnicodeWordBoundaries = 256,
};

// A location and a length in UTF-16 units of the subject.
struct RegexRange
{
    qsizetype location = 0;
    qsizetype length = 0;

    // The location of a range that found nothing.
    static constexpr qsizetype NotFound = std::numeric_limits<qsizetype>::max();

    // "Not given": location 0 and a length with all bits set. Operations read it as the
    // whole subject, whatever its length.
    static constexpr RegexRange wholeString() { return { 0, qsizetype(-1) }; }
    static constexpr RegexRange notFound() { return { NotFound, 0 }; }

    friend constexpr bool operator==(const RegexRange &, const RegexRange &) = default;
};

} // namespace tavik
