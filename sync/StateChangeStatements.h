#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantList>
#include <optional>
#include <utility>

namespace tavik {

// Which article column a state change of the service sets, as a table.
class StateChangeStatements
{
public:
    StateChangeStatements() = delete;

    struct Statement
    {
        // Parameters: value, what the listing leaves alone when
        // `takesListMark`, item-id prefix, genericID.
        QString sql;
        QString value;
        // The articles column it sets.
        const char *column = "";
        // For a flag the user writes: the flags the user set since the
        // listing was asked for, and the writes pending or delivered since,
        // keep theirs (PendingWrites::leftAloneSince).
        bool takesListMark = false;
    };

    // Nothing for an action the table does not know. Read and kept-unread
    // reach only fresh articles: older unread flags are the reconciliation's.
    static std::optional<Statement> statementFor(const QString &action, bool deleted);
    // `leftAlone`: PendingWrites::leftAloneSince(statement.column, ...)'s
    // parameters, for a statement that takes the listing's mark.
    static QVariantList parameters(const Statement &statement, qint64 genericID,
                                   const QVariantList &leftAlone);

    // The changes listed for one item, reduced to the newest per action:
    // action → whether it left that list ("deleted"). A map, not a hash:
    // a listing of thousands of items holds one per item, mostly of a single
    // action, and an empty hash table costs over a kilobyte.
    using Newest = QMap<QString, bool>;
    // What to apply for one item, as (action, deleted) pairs for
    // statementFor(). The current membership decides: in read → read; a
    // read row showing it out of read, or in kept-unread → unread; with no
    // read row and kept-unread left, the unread flag stays. Every other
    // flag follows its own list.
    static QList<std::pair<QString, bool>> effectiveChanges(const Newest &newest);
};

} // namespace tavik
