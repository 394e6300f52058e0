#pragma once

#include <QString>
#include <memory>

namespace tavik {

class EGODatabase;

// Makes a freshly opened connection ready for the program: attaches memdb,
// creates or migrates the schema, drops finished queue rows, records the
// account, applies the connection settings. No step depends on the success
// of the one before: a statement that fails (a table that exists, a file
// that cannot be opened) changes nothing and the sequence goes on.
class DatabasePreparation
{
public:
    static constexpr const char *UpdatingNotification = "isUpdatingDB";

    // `userName` is the account's e-mail ("googleID"), recorded once as
    // USERNAME; a null string records nothing.
    static void prepare(const std::shared_ptr<EGODatabase> &database, const QString &userName);

private:
    static void attachMemoryDatabase(EGODatabase &database);
    static void createSchema(const std::shared_ptr<EGODatabase> &database);
    static void addQueueTable(EGODatabase &database);
    static void dropRecommendations(EGODatabase &database);
    static void purgeFinishedQueueRows(EGODatabase &database);
    static void recordUserName(EGODatabase &database, const QString &userName);
    static void applySettings(EGODatabase &database);
    static void addQueryIndexes(EGODatabase &database);
    static void addSyncTables(EGODatabase &database);
};

} // namespace tavik
