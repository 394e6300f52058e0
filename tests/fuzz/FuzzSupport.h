#pragma once

// What every fuzz target shares: a Qt application object, private HOME and
// XDG folders (no target may write into the user's own), and the way a
// target reports a broken property (abort, which libFuzzer records as a
// crash with the input that caused it).

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace tavik::fuzz {

// Sets up the process once; safe to call from every target's entry.
void initialise();

// The input as bytes, without copying.
inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Reports a property that does not hold and aborts.
[[noreturn]] void fail(const char *property, const QString &detail = QString());

// Runs `parse`, failing when any exception leaves it.
template<class Parse> void noThrow(const char *what, Parse &&parse)
{
    try {
        parse();
    } catch (const std::exception &error) {
        fail(what, QStringLiteral("exception: %1").arg(QString::fromUtf8(error.what())));
    } catch (...) {
        fail(what, QStringLiteral("exception of unknown type"));
    }
}

} // namespace tavik::fuzz
