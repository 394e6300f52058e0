#pragma once

#include <QString>
#include <QStringList>

namespace tavik {

// The statements that make the account database, word for word as every
// database ever written by the program was made: migrations compare against
// these tables, so none of them may change without a new version stamp.
class DatabaseSchema
{
public:
    // The main tables in creation order, info last (it carries the version
    // stamp, so a half-made database has none and is made again).
    static const QStringList &mainTables(); // articleIDs ... gReaderActionCache
    static const QString &infoTable();
    static const QString &queueTable(); // gReaderActionCache
    // The sixteen indexes of a new database, in creation order.
    static const QStringList &indexes();
    // The six articles indexes that databases older than 09241 lack.
    static const QStringList &indexesAddedIn09241();
    // ATTACH of memdb followed by its three tables.
    static const QStringList &memoryDatabase();
    // Indexes the synchronisation and article-list queries need on large
    // stores. They are not
    // part of any version: "IF NOT EXISTS" lets every opening add them.
    static const QStringList &queryIndexes();
    // Tables the synchronisation keeps its own work in, which no version
    // ever had: "IF NOT EXISTS" lets every opening add them, as above.
    static const QStringList &syncTables();

    static constexpr const char *NewDatabaseVersion = "09241";
    static constexpr const char *CurrentVersion = "10111";
};

// What opening a database with `versionRows` DBVERSION rows, the last one
// reading `version`, has to do. Versions are compared as numbers ("09241"
// is 9241).
struct DatabaseMigration
{
    bool createSchema = false; // no version row: a new database
    bool addQueueTable = false; // below 9241: the offline queue came in 09241
    bool dropRecommendations = false; // up to 10110: recommendations moved to memdb

    static DatabaseMigration forVersion(qsizetype versionRows, int version);
    bool operator==(const DatabaseMigration &) const = default;
};

} // namespace tavik
