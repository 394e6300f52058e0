#pragma once

#include <QString>
#include <QVariant>

namespace tavik {

// A JSON string or integer of a reply as text; anything else (absent, null,
// an object, a decimal) gives `fallback`. The service writes ids and times
// sometimes as strings and sometimes as numbers, so both read the same.
inline QString jsonText(const QVariant &value, const QString &fallback = QString())
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    default:
        return fallback;
    }
}

} // namespace tavik
