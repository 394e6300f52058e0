#include "data/records/ArtAnnotation.h"

#include "data/store/GuardedField.h"
#include "platform/ArchivableRegistry.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"

namespace tavik {

namespace {

[[maybe_unused]] const bool registered = [] {
    ArchivableRegistry::instance().registerClass<ArtAnnotation>(QStringLiteral("ArtAnnotation"));
    return true;
}();

} // namespace

ArtAnnotation::ArtAnnotation(const QString &annoStr, const QString &annoUser,
                             const QString &annoUserID)
    : m_annoStr(annoStr)
    , m_annoUser(annoUser)
    , m_annoUserID(annoUserID)
{ }

// clang-format off
QString ArtAnnotation::annoStr() const { return guardedGet(m_mutex, m_annoStr); }
void ArtAnnotation::setAnnoStr(const QString &value) { guardedSet(m_mutex, m_annoStr, value); }
QString ArtAnnotation::annoUser() const { return guardedGet(m_mutex, m_annoUser); }
void ArtAnnotation::setAnnoUser(const QString &value) { guardedSet(m_mutex, m_annoUser, value); }
QString ArtAnnotation::annoUserID() const { return guardedGet(m_mutex, m_annoUserID); }
void ArtAnnotation::setAnnoUserID(const QString &value) { guardedSet(m_mutex, m_annoUserID, value); }
// clang-format on

void ArtAnnotation::encodeWithCoder(KeyedArchiver &coder) const
{
    std::lock_guard lock(m_mutex);
    coder.encodeString(QStringLiteral("annoStr"), m_annoStr);
    coder.encodeString(QStringLiteral("annoUser"), m_annoUser);
    coder.encodeString(QStringLiteral("annoUserID"), m_annoUserID);
}

bool ArtAnnotation::initWithCoder(KeyedUnarchiver &coder)
{
    setAnnoStr(coder.decodeString(QStringLiteral("annoStr")));
    setAnnoUser(coder.decodeString(QStringLiteral("annoUser")));
    setAnnoUserID(coder.decodeString(QStringLiteral("annoUserID")));
    return true;
}

} // namespace tavik
