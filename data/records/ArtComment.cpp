#include "data/records/ArtComment.h"

#include "data/store/GuardedField.h"
#include "platform/ArchivableRegistry.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"

namespace tavik {

namespace {

[[maybe_unused]] const bool registered = [] {
    ArchivableRegistry::instance().registerClass<ArtComment>(QStringLiteral("ArtComment"));
    return true;
}();

} // namespace

ArtComment::ArtComment(const QString &commentStr, const QString &commentID,
                       const QString &commentUser, const QString &commentUserID)
    : m_commentStr(commentStr)
    , m_commentID(commentID)
    , m_commentUser(commentUser)
    , m_commentUserID(commentUserID)
{ }

// clang-format off
QString ArtComment::commentStr() const { return guardedGet(m_mutex, m_commentStr); }
void ArtComment::setCommentStr(const QString &value) { guardedSet(m_mutex, m_commentStr, value); }
QString ArtComment::commentID() const { return guardedGet(m_mutex, m_commentID); }
void ArtComment::setCommentID(const QString &value) { guardedSet(m_mutex, m_commentID, value); }
QString ArtComment::commentUser() const { return guardedGet(m_mutex, m_commentUser); }
void ArtComment::setCommentUser(const QString &value) { guardedSet(m_mutex, m_commentUser, value); }
QString ArtComment::commentUserID() const { return guardedGet(m_mutex, m_commentUserID); }
void ArtComment::setCommentUserID(const QString &value) { guardedSet(m_mutex, m_commentUserID, value); }
// clang-format on

void ArtComment::encodeWithCoder(KeyedArchiver &coder) const
{
    std::lock_guard lock(m_mutex);
    coder.encodeString(QStringLiteral("commentStr"), m_commentStr);
    coder.encodeString(QStringLiteral("commentID"), m_commentID);
    coder.encodeString(QStringLiteral("commentUser"), m_commentUser);
    coder.encodeString(QStringLiteral("commentUserID"), m_commentUserID);
}

bool ArtComment::initWithCoder(KeyedUnarchiver &coder)
{
    setCommentStr(coder.decodeString(QStringLiteral("commentStr")));
    setCommentID(coder.decodeString(QStringLiteral("commentID")));
    setCommentUser(coder.decodeString(QStringLiteral("commentUser")));
    setCommentUserID(coder.decodeString(QStringLiteral("commentUserID")));
    return true;
}

} // namespace tavik
