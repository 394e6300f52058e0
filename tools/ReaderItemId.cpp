#include "tools/ReaderItemId.h"

namespace tavik::ReaderItemId {

QString hex(qint64 id)
{
    return QStringLiteral("%1").arg(quint64(id), 16, 16, QLatin1Char('0'));
}

QString atomId(qint64 id)
{
    return Prefix + hex(id);
}

QString decimal(qint64 id)
{
    return QString::number(id);
}

std::optional<qint64> parse(const QString &text)
{
    bool ok = false;
    if (text.startsWith(Prefix, Qt::CaseInsensitive)) {
        const quint64 value = text.mid(Prefix.size()).toULongLong(&ok, 16);
        return ok ? std::optional<qint64>(qint64(value)) : std::nullopt;
    }
    if (const qint64 value = text.toLongLong(&ok, 10); ok)
        return value;
    if (text.size() == 16) {
        const quint64 value = text.toULongLong(&ok, 16);
        if (ok)
            return qint64(value);
    }
    return std::nullopt;
}

} // namespace tavik::ReaderItemId
