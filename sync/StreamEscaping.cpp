/*
 * Builds the query form of a stream id: ReaderEscaping's escaping first, then the Replacements
 * table turns each listed character still present into its percent form. The excluded-feed variant
 * differs only in skipping the "/" and ":" entries.
 */
#include "sync/StreamEscaping.h"

#include "data/reader/ReaderEscaping.h"

#include <array>
#include <utility>

namespace tavik {

namespace {

using Replacement = std::pair<QLatin1Char, QLatin1String>;

// The order matters only in that "%" never appears on the left: the first
// escaping step has already encoded every "%" of the id.
constexpr std::array<Replacement, 11> Replacements { {
    { QLatin1Char('?'), QLatin1String("%3F") },
    { QLatin1Char('@'), QLatin1String("%40") },
    { QLatin1Char('&'), QLatin1String("%26") },
    { QLatin1Char(' '), QLatin1String("%20") },
    { QLatin1Char(','), QLatin1String("%2C") },
    { QLatin1Char('/'), QLatin1String("%2F") },
    { QLatin1Char(':'), QLatin1String("%3A") },
    { QLatin1Char('='), QLatin1String("%3D") },
    { QLatin1Char('+'), QLatin1String("%2B") },
    { QLatin1Char('#'), QLatin1String("%23") },
    { QLatin1Char(';'), QLatin1String("%3B") },
} };

QString escape(const QString &streamId, bool keepPathCharacters)
{
    QString text = ReaderEscaping::escaped(streamId);
    for (const Replacement &replacement : Replacements) {
        // An excluded id keeps "/" and ":" as the first step left them; every other entry of the
        // table is still applied.
        if (keepPathCharacters
            && (replacement.first == QLatin1Char('/') || replacement.first == QLatin1Char(':')))
            continue;
        // Each entry replaces every occurrence at once; no replacement text holds a character from
        // the table's left side, so no later entry rewrites an earlier entry's output.
        text.replace(replacement.first, replacement.second);
    }
    return text;
}

} // namespace

QString StreamEscaping::escapedStreamId(const QString &streamId)
{
    return escape(streamId, false);
}

QString StreamEscaping::escapedExcludedStreamId(const QString &streamId)
{
    return escape(streamId, true);
}

} // namespace tavik
