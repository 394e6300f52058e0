#pragma once

#include <QByteArray>
#include <QString>
#include <ostream>

// GoogleTest finds these by argument-dependent lookup; QString and QByteArray
// live in the global namespace, so these do too. Without them a failed
// comparison prints the bytes of the object instead of its text.
void PrintTo(const QString &text, std::ostream *out);
void PrintTo(const QByteArray &bytes, std::ostream *out);
