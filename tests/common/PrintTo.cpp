/*
 * Prints QString and QByteArray values in GoogleTest messages as quoted text, and null ones by
 * name, so a null value and an empty one print differently.
 */
#include "tests/common/PrintTo.h"

#include <iomanip>

void PrintTo(const QString &text, std::ostream *out)
{
    if (text.isNull())
        *out << "null QString";
    else
        *out << std::quoted(text.toStdString());
}

void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    if (bytes.isNull())
        *out << "null QByteArray";
    else
        *out << std::quoted(bytes.toStdString());
}
