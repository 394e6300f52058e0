#include "sync/StateChangeStatements.h"

#include "data/reader/ReaderConstants.h"
#include "sync/PendingWrites.h"

#include <array>

namespace tavik {

namespace {

struct Row
{
    const char *action;
    const char *column;
    bool unreadForm;
    const char *valueIfKept;
    const char *valueIfDeleted;
};

constexpr std::array<Row, 7> Table { {
    { "starred", "favored", false, "1", "0" },
    { "broadcast", "shared", false, "1", "0" },
    { "broadcast-friends", "broadcastFriends", false, "1", "0" },
    { "like", "like", false, "1", "0" },
    { "fresh", "fresh", false, "1", "0" },
    { "read", "unread", true, "0", "1" },
    { "kept-unread", "unread", true, "1", "0" },
} };

const QString Tail = QStringLiteral(
    " articles.postID = ? || (SELECT atomicID from articleIDs where genericID = ?);");

} // namespace

namespace {

bool userWritesColumn(const Row &row)
{
    for (const char *pending : PendingWrites::Columns) {
        if (qstrcmp(pending, row.column) == 0)
            return true;
    }
    return false;
}

QString sqlFor(const Row &row)
{
    QString condition
        = row.unreadForm ? QStringLiteral("where fresh = 1 AND") : QStringLiteral("where");
    // A flag the user's pending write sets, one delivered since the listing
    // was asked for, or one the user set since, is newer than the listing.
    if (userWritesColumn(row))
        condition += QLatin1Char(' ') + PendingWrites::leftAloneCondition(row.column)
            + QStringLiteral(" AND");
    return QStringLiteral("UPDATE articles  SET %1 = ? %2")
               .arg(QLatin1String(row.column), condition)
        + Tail;
}

} // namespace

std::optional<StateChangeStatements::Statement>
StateChangeStatements::statementFor(const QString &action, bool deleted)
{
    // Built once: a listing of thousands of changes asks for them again and
    // again, and the text is the key of the prepared statement as well.
    static const std::array<QString, Table.size()> Sql = [] {
        std::array<QString, Table.size()> sql;
        for (std::size_t i = 0; i < Table.size(); ++i)
            sql[i] = sqlFor(Table[i]);
        return sql;
    }();
    for (std::size_t i = 0; i < Table.size(); ++i) {
        const Row &row = Table[i];
        if (action != QLatin1String(row.action))
            continue;
        return Statement { Sql[i], QLatin1String(deleted ? row.valueIfDeleted : row.valueIfKept),
                           row.column, userWritesColumn(row) };
    }
    return std::nullopt;
}

QList<std::pair<QString, bool>> StateChangeStatements::effectiveChanges(const Newest &newest)
{
    static const QString Read = QStringLiteral("read");
    static const QString KeptUnread = QStringLiteral("kept-unread");
    QList<std::pair<QString, bool>> changes;
    for (auto it = newest.cbegin(); it != newest.cend(); ++it) {
        if (it.key() != Read && it.key() != KeptUnread)
            changes.append({ it.key(), it.value() });
    }
    // A read and its kept-unread removal may carry the same time, so the
    // newest change alone cannot decide: membership of read comes first.
    if (newest.contains(Read))
        changes.append({ Read, newest.value(Read) });
    else if (newest.contains(KeptUnread) && !newest.value(KeptUnread))
        changes.append({ KeptUnread, false });
    return changes;
}

QVariantList StateChangeStatements::parameters(const Statement &statement, qint64 genericID,
                                               const QVariantList &leftAlone)
{
    QVariantList parameters { statement.value };
    if (statement.takesListMark)
        parameters += leftAlone;
    parameters += QVariantList { kItemIdPrefix, genericID };
    return parameters;
}

} // namespace tavik
