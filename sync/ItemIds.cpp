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

namespace {

// The id as strtoull() reads it (base 0: decimal, "0x" hex or octal; a
// minus sign wraps), from the id's Latin-1 form with the spaces trimmed.
// Lists hold tens of thousands of ids, so short ones are read from the stack.
unsigned long long genericIDValue(QStringView genericID)
{
    const QStringView digits = genericID.trimmed();
    char buffer[64];
    if (digits.size() >= qsizetype(sizeof buffer))
        return std::strtoull(digits.toLatin1().constData(), nullptr, 0);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const char16_t c = digits[i].unicode();
        buffer[i] = c > 0xff ? '?' : char(c);
    }
    buffer[digits.size()] = '\0';
    return std::strtoull(buffer, nullptr, 0);
}

// The value as 16 lower-case hex digits, zeros in front.
void appendHex16(QString &out, unsigned long long value)
{
    char16_t digits[16];
    for (int i = 15; i >= 0; --i, value >>= 4)
        digits[i] = u"0123456789abcdef"[value & 0xf];
    out.append(QStringView(digits, 16));
}

} // namespace

QString ItemIds::atomicIDFromGenericID(const QString &genericID)
{
    QString atomicID;
    atomicID.reserve(16);
    appendHex16(atomicID, genericIDValue(genericID));
    return atomicID;
}

QString ItemIds::genericIDFromAtomicID(const QString &atomicID)
{
    const QByteArray digits = atomicID.trimmed().toLatin1();
    const unsigned long long value = std::strtoull(digits.constData(), nullptr, 16);
    return QString::number(static_cast<qint64>(value));
}

QString ItemIds::postIDFromGenericID(const QString &genericID)
{
    QString postID;
    postID.reserve(kItemIdPrefix.size() + 16);
    postID += kItemIdPrefix;
    appendHex16(postID, genericIDValue(genericID));
    return postID;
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
