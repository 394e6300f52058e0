/*
 * Keeps each stream's last renew date in one property-list dictionary file, which is read whole
 * and rewritten whole. A single function-local mutex covers every read and every
 * read-modify-write, so a setter merges its key into the file's current contents and never into a
 * copy another thread has since replaced.
 */
#include "sync/RenewDates.h"

#include "data/records/Article.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "sync/Clock.h"
#include "sync/OwnerOnlyFile.h"

#include <QMutex>
#include <QVariantMap>

namespace tavik {

namespace {

QMutex &fileMutex()
{
    static QMutex mutex;
    return mutex;
}

QVariantMap readDictionary()
{
    const std::optional<QVariant> value = PropertyList::readFromFile(RenewDates::path());
    return value ? value->toMap() : QVariantMap();
}

} // namespace

QString RenewDates::path()
{
    return Paths::applicationSupport() + QStringLiteral("/updatetimes.db");
}

QDateTime RenewDates::getLastRenewDate(const QString &streamId, const Clock &clock)
{
    QVariantMap dates;
    {
        QMutexLocker locker(&fileMutex());
        dates = readDictionary();
    }
    const QVariant value = dates.value(streamId);
    if (value.typeId() != QMetaType::QDateTime)
        return Article::distantPast();
    const QDateTime date = value.toDateTime();
    // Invalid dates, and dates more than FutureToleranceSeconds (10,000 s) past the clock's now,
    // read as never renewed.
    if (!date.isValid() || date > clock.now().addSecs(FutureToleranceSeconds))
        return Article::distantPast();
    return date;
}

void RenewDates::setLastRenewDate(const QDateTime &date, const QString &streamId)
{
    if (!date.isValid() || streamId.isEmpty())
        return;
    QMutexLocker locker(&fileMutex());
    QVariantMap dates = readDictionary();
    dates.insert(streamId, date.toUTC());
    const QByteArray document = PropertyList::write(dates);
    // An empty serialisation leaves the existing file untouched.
    if (!document.isEmpty())
        OwnerOnlyFile::write(path(), document);
}

} // namespace tavik
