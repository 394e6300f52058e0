/*
 * Error values pair a domain and code with user info and an optional shared chain of causes; these
 * two texts are built from them, with description() walking that chain recursively.
 */
#include "platform/Error.h"

namespace tavik {

const QString Error::LocalizedDescriptionKey = QStringLiteral("NSLocalizedDescription");
const QString Error::LocalizedFailureReasonKey = QStringLiteral("NSLocalizedFailureReason");

Error::Error(QString domain, qint64 code, QVariantMap userInfo,
             std::shared_ptr<const Error> underlying)
    : m_domain(std::move(domain))
    , m_code(code)
    , m_userInfo(std::move(userInfo))
    , m_underlying(std::move(underlying))
{ }

QString Error::localizedDescription() const
{
    const QString text = m_userInfo.value(LocalizedDescriptionKey).toString();
    if (!text.isEmpty())
        return text;
    // Used only when the user info has no non-empty text under LocalizedDescriptionKey; domain
    // "Net" and code 5 give "The operation couldn't be completed. (Net error 5.)".
    return QStringLiteral("The operation couldn't be completed. (%1 error %2.)")
        .arg(m_domain)
        .arg(m_code);
}

QString Error::description() const
{
    QString text = QStringLiteral("Error Domain=%1 Code=%2 \"%3\"")
                       .arg(m_domain)
                       .arg(m_code)
                       .arg(localizedDescription());
    // Each underlying error adds its own full description in braces, so a chain of three nests two
    // levels deep.
    if (m_underlying)
        text += QStringLiteral(" UnderlyingError={%1}").arg(m_underlying->description());
    return text;
}

} // namespace tavik
