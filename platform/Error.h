#pragma once

#include <QString>
#include <QVariantMap>
#include <memory>

namespace tavik {

// A platform error object: a domain, a code, user info and the error that
// caused it. Cheap to copy; the underlying chain is shared.
class Error
{
public:
    Error() = default;
    Error(QString domain, qint64 code, QVariantMap userInfo = {},
          std::shared_ptr<const Error> underlying = nullptr);

    // The user-info key of the message text.
    static const QString LocalizedDescriptionKey; // "NSLocalizedDescription"
    static const QString LocalizedFailureReasonKey; // "NSLocalizedFailureReason"

    bool isNull() const { return m_domain.isEmpty() && m_code == 0; }
    const QString &domain() const { return m_domain; }
    qint64 code() const { return m_code; }
    const QVariantMap &userInfo() const { return m_userInfo; }
    const Error *underlyingError() const { return m_underlying.get(); }

    // The "NSLocalizedDescription" of the user info, or a text made of domain
    // and code when there is none.
    QString localizedDescription() const;

    // A one-line text for logs: domain, code and description, followed by the
    // underlying errors.
    QString description() const;

private:
    QString m_domain;
    qint64 m_code = 0;
    QVariantMap m_userInfo;
    std::shared_ptr<const Error> m_underlying;
};

} // namespace tavik
