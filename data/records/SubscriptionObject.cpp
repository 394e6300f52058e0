/*
 * Registers SubscriptionObject with the archivable registry under its class name, and writes and
 * reads its six archived fields under string keys. The two methods must keep the same keys, since
 * decoding looks each field up by the key that encoding wrote.
 */
#include "data/records/SubscriptionObject.h"

#include "platform/ArchivableRegistry.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"

namespace tavik {

namespace {

// The lambda runs once, during static initialisation; the bool only gives it a variable to
// initialise.
[[maybe_unused]] const bool registered = [] {
    ArchivableRegistry::instance().registerClass<SubscriptionObject>(
        QStringLiteral("SubscriptionObject"));
    return true;
}();

} // namespace

void SubscriptionObject::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeString(QStringLiteral("idname"), m_idname);
    coder.encodeString(QStringLiteral("title"), m_title);
    coder.encodeStringList(QStringLiteral("cats"), m_cats);
    coder.encodeString(QStringLiteral("lastUpdate"), m_lastUpdate);
    coder.encodeString(QStringLiteral("sortId"), m_sortId);
    coder.encodeString(QStringLiteral("htmlUrl"), m_htmlUrl);
}

bool SubscriptionObject::initWithCoder(KeyedUnarchiver &coder)
{
    m_idname = coder.decodeString(QStringLiteral("idname"));
    m_title = coder.decodeString(QStringLiteral("title"));
    m_cats = coder.decodeStringList(QStringLiteral("cats"));
    m_lastUpdate = coder.decodeString(QStringLiteral("lastUpdate"));
    m_sortId = coder.decodeString(QStringLiteral("sortId"));
    m_htmlUrl = coder.decodeString(QStringLiteral("htmlUrl"));
    return true;
}

} // namespace tavik
