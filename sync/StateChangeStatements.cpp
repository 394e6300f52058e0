#include "sync/StateChangeStatements.h"

#include "data/reader/ReaderConstants.h"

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

std::optional<StateChangeStatements::Statement>
StateChangeStatements::statementFor(const QString &action, bool deleted)
{
    for (const Row &row : Table) {
        if (action != QLatin1String(row.action))
            continue;
        const QString condition
            = row.unreadForm ? QStringLiteral("where fresh = 1 AND") : QStringLiteral("where");
        return Statement { QStringLiteral("UPDATE articles  SET %1 = ? %2")
                                   .arg(QLatin1String(row.column), condition)
                               + Tail,
                           QLatin1String(deleted ? row.valueIfDeleted : row.valueIfKept) };
    }
    return std::nullopt;
}

QVariantList StateChangeStatements::parameters(const Statement &statement, qint64 genericID)
{
    return { statement.value, kItemIdPrefix, genericID };
}

} // namespace tavik
