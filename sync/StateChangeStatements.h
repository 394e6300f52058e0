#pragma once

#include <QString>
#include <QVariantList>
#include <optional>

namespace tavik {

// Which article column a state change of the service sets, as a table.
class StateChangeStatements
{
public:
    StateChangeStatements() = delete;

    struct Statement
    {
        QString sql; // parameters: value, item-id prefix, genericID
        QString value;
    };

    // Nothing for an action the table does not know. Read and kept-unread
    // reach only fresh articles: older unread flags are the reconciliation's.
    static std::optional<Statement> statementFor(const QString &action, bool deleted);
    static QVariantList parameters(const Statement &statement, qint64 genericID);
};

} // namespace tavik
