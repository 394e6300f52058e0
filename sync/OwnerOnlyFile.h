#pragma once

#include <QByteArray>
#include <QString>

namespace tavik {

// Replaces a file atomically with bytes only its owner may read: what the
// engine keeps tells what the user reads.
class OwnerOnlyFile
{
public:
    OwnerOnlyFile() = delete;
    // Creates the folder (owner-only) when missing. False when nothing was written.
    static bool write(const QString &path, const QByteArray &bytes);
};

} // namespace tavik
