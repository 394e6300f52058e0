#include "sync/ItemIds.h"

#include "data/reader/ReaderConstants.h"

#include <cstdlib>

namespace tavik {

QString ItemIds::stringWithFixedLength16(const QString &text)
{
    if (text.isNull())
        return QStringLiteral("");
    if (text.size() >= 16)
        return text;
    return QString(16 - text.size(), QLatin1Char('0')) + text;
}

QString ItemIds::atomicIDFromGenericID(const QString &genericID)
{
    const QByteArray digits = genericID.trimmed().toLatin1();
    const unsigned long long value = std::strtoull(digits.constData(), nullptr, 0);
    return stringWithFixedLength16(QString::number(value, 16));
}

QString ItemIds::genericIDFromAtomicID(const QString &atomicID)
{
    const QByteArray digits = atomicID.trimmed().toLatin1();
    const unsigned long long value = std::strtoull(digits.constData(), nullptr, 16);
    return QString::number(static_cast<qint64>(value));
}

QString ItemIds::postIDFromGenericID(const QString &genericID)
{
    return kItemIdPrefix + atomicIDFromGenericID(genericID);
}

QString ItemIds::atomicIDFromPostID(const QString &postID)
{
    if (postID.startsWith(kItemIdPrefix, Qt::CaseInsensitive))
        return postID.mid(kItemIdPrefix.size());
    return postID;
}

int ItemIds::fetchedStateForPassCode(int passCode)
{
    switch (passCode) {
    case StartupPass:
    case CreatedPass:
    case FeedBatchPass:
        return 0;
    case RecommendationPass:
        return 3;
    case LoadMorePass:
        return 4;
    default:
        return 2;
    }
}

bool ItemIds::passCodeKeepsKnownIds(int passCode)
{
    return passCode >= LoadMorePass && passCode <= FeedBatchPass;
}

int ItemIds::loadStateForPassCode(int passCode)
{
    switch (passCode) {
    case StartupPass:
        return 0;
    case LoadMorePass:
        return 4;
    case RecommendationPass:
        return 3;
    default:
        return 2;
    }
}

} // namespace tavik
