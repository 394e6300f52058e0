#pragma once

#include "platform/Archivable.h"

#include <QString>
#include <memory>
#include <mutex>

namespace tavik {

// One comment on an item, as the item parser finds it and the balloon windows
// show it. Fields are guarded: the parser may still fill a comment while
// another thread already shows the article that holds it.
class ArtComment final : public Archivable
{
public:
    ArtComment() = default;
    ArtComment(const QString &commentStr, const QString &commentID, const QString &commentUser,
               const QString &commentUserID);

    QString commentStr() const;
    void setCommentStr(const QString &value);
    QString commentID() const;
    void setCommentID(const QString &value);
    // Display name of the author.
    QString commentUser() const;
    void setCommentUser(const QString &value);
    QString commentUserID() const;
    void setCommentUserID(const QString &value);

    QString className() const override { return QStringLiteral("ArtComment"); }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

private:
    mutable std::mutex m_mutex;
    QString m_commentStr;
    QString m_commentID;
    QString m_commentUser;
    QString m_commentUserID;
};

using ArtCommentPtr = std::shared_ptr<ArtComment>;

} // namespace tavik
