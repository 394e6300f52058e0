#pragma once

#include "platform/Archivable.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

namespace tavik {

// One subscription of the account. A plain value holder: the subscription-list
// parser fills it on one thread and hands it over; later readers only read.
class SubscriptionObject final : public Archivable
{
public:
    // The stream id: "feed/" followed by the feed's URL.
    QString idname() const { return m_idname; }
    void setIdname(const QString &value) { m_idname = value; }
    QString title() const { return m_title; }
    void setTitle(const QString &value) { m_title = value; }
    // The label ids of the folders the subscription is in.
    QStringList cats() const { return m_cats; }
    void setCats(const QStringList &value) { m_cats = value; }
    QStringList &mutableCats() { return m_cats; }
    // The service's "firstitemmsec" as sent: milliseconds since 1970 as text.
    QString lastUpdate() const { return m_lastUpdate; }
    void setLastUpdate(const QString &value) { m_lastUpdate = value; }
    // The service's 8-character sort id.
    QString sortId() const { return m_sortId; }
    void setSortId(const QString &value) { m_sortId = value; }
    // The site's address; null when the service names none.
    QString htmlUrl() const { return m_htmlUrl; }
    void setHtmlUrl(const QString &value) { m_htmlUrl = value; }
    // Not archived: a decoded subscription has not been fetched yet.
    QDateTime lastFetchDate() const { return m_lastFetchDate; }
    void setLastFetchDate(const QDateTime &value) { m_lastFetchDate = value; }

    QString className() const override { return QStringLiteral("SubscriptionObject"); }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

private:
    QString m_idname;
    QString m_title;
    QStringList m_cats;
    QString m_lastUpdate;
    QString m_sortId;
    QString m_htmlUrl;
    QDateTime m_lastFetchDate;
};

using SubscriptionObjectPtr = std::shared_ptr<SubscriptionObject>;

} // namespace tavik
