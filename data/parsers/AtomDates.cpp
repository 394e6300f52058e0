#include "data/parsers/AtomDates.h"

#include <QTimeZone>

namespace tavik {

QDateTime AtomDates::fromCrawlTimestamp(const QString &msec)
{
    if (msec.size() < 4)
        return {};
    bool ok = false;
    const qint64 value = msec.trimmed().toLongLong(&ok);
    if (!ok)
        return {};
    return QDateTime::fromMSecsSinceEpoch(value, QTimeZone::utc());
}

QDateTime AtomDates::fromRFC3339(const QString &text)
{
    const QString trimmed = text.trimmed();
    // RFC 3339 allows lower-case separators and requires a zone; ISO 8601
    // without a zone would be read as local time, which the service never means.
    if (trimmed.size() < 20)
        return {};
    const QString upper = trimmed.toUpper();
    const qsizetype n = upper.size();
    const bool utc = upper.back() == QLatin1Char('Z');
    const bool offset = (upper.at(n - 6) == QLatin1Char('+') || upper.at(n - 6) == QLatin1Char('-'))
        && upper.at(n - 3) == QLatin1Char(':');
    if (!utc && !offset)
        return {};
    const QDateTime date = QDateTime::fromString(upper, Qt::ISODateWithMs);
    return date.isValid() ? date.toUTC() : QDateTime();
}

} // namespace tavik
