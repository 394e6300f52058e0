#pragma once

#include "platform/Archivable.h"

#include <QString>
#include <memory>
#include <mutex>

namespace tavik {

// One annotation on an item. Guarded like ArtComment, for the same reason.
class ArtAnnotation final : public Archivable
{
public:
    ArtAnnotation() = default;
    ArtAnnotation(const QString &annoStr, const QString &annoUser, const QString &annoUserID);

    QString annoStr() const;
    void setAnnoStr(const QString &value);
    // Display name of the author.
    QString annoUser() const;
    void setAnnoUser(const QString &value);
    QString annoUserID() const;
    void setAnnoUserID(const QString &value);

    QString className() const override { return QStringLiteral("ArtAnnotation"); }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

private:
    mutable std::mutex m_mutex;
    QString m_annoStr;
    QString m_annoUser;
    QString m_annoUserID;
};

using ArtAnnotationPtr = std::shared_ptr<ArtAnnotation>;

} // namespace tavik
