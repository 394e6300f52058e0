#pragma once

#include "data/store/SQLiteWrapper.h"

#include <QMap>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>

namespace tavik::test {

// Every table of the store and of the in-memory recommendations, each row
// as its quoted values in table order, the rows sorted; the `modified`
// columns (the time a row was written), those named in `leftOut` and the
// rowids left out. Each run has a stand-in of its own, so its port is left
// out too.
inline QMap<QString, QStringList> normalisedStore(quint16 port, const QStringList &leftOut = {})
{
    const QString origin = QStringLiteral("127.0.0.1:%1").arg(port);
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    QMap<QString, QStringList> tables;
    for (const QString &schema : { QStringLiteral("main"), QStringLiteral("memdb") }) {
        const EGODatabaseResult names = db.executeQuery(
            QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'table' AND name NOT "
                           "LIKE 'sqlite_%'")
                .arg(schema));
        for (const EGODatabaseRow &name : names) {
            const QString table = schema + QLatin1Char('.') + name.stringForColumnIndex(0);
            QStringList columns;
            for (const EGODatabaseRow &column :
                 db.executeQuery(QStringLiteral("PRAGMA %1.table_info(%2)")
                                     .arg(schema, name.stringForColumnIndex(0)))) {
                const QString columnName = column.stringForColumn(QStringLiteral("name"));
                if (columnName != QLatin1String("modified") && !leftOut.contains(columnName))
                    columns.append(QStringLiteral("quote(%1)").arg(columnName));
            }
            QStringList rows;
            for (const EGODatabaseRow &row :
                 db.executeQuery(QStringLiteral("SELECT %1 AS r FROM %2 ORDER BY r")
                                     .arg(columns.join(QStringLiteral(" || '|' || ")), table)))
                rows.append(
                    row.stringForColumnIndex(0).replace(origin, QStringLiteral("stand-in")));
            tables.insert(table, rows);
        }
    }
    return tables;
}

inline const QString InfoTable = QStringLiteral("main.info");

// The stamps of an `info` table's rows ("'<seconds>'|'<type>'"), by type;
// the other rows go to `others`.
inline QMap<QString, qint64> stampsOf(const QStringList &rows, QStringList *others)
{
    QMap<QString, qint64> stamps;
    for (const QString &row : rows) {
        QStringList columns = row.split(QLatin1Char('|'));
        for (QString &column : columns)
            column.remove(QLatin1Char('\''));
        bool isNumber = false;
        const qint64 seconds = columns.value(0).toLongLong(&isNumber);
        if (columns.size() == 2 && isNumber)
            stamps.insert(columns.at(1), seconds);
        else
            others->append(row);
    }
    return stamps;
}

// With reads ahead a stamp is taken no later than the lists it covers went
// out, which is earlier than one at a time takes it when the clock moved in
// between; never later.
inline void expectNoLaterStamps(const QStringList &oneAtATime, const QStringList &readAhead)
{
    QStringList expectedOthers;
    QStringList actualOthers;
    const QMap<QString, qint64> expected = stampsOf(oneAtATime, &expectedOthers);
    const QMap<QString, qint64> actual = stampsOf(readAhead, &actualOthers);
    EXPECT_EQ(expected.keys(), actual.keys());
    EXPECT_EQ(expectedOthers, actualOthers);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (actual.contains(it.key())) {
            EXPECT_LE(actual.value(it.key()), it.value()) << it.key().toStdString();
        }
    }
}

// The store without the engine's stamps, which a pass that was stopped may
// leave at other times than one that was not.
inline QMap<QString, QStringList> withoutStamps(QMap<QString, QStringList> store)
{
    QStringList others;
    stampsOf(store.value(InfoTable), &others);
    store.insert(InfoTable, others);
    return store;
}

// Names the first rows that differ, rather than printing whole tables.
inline void expectSameStore(const QMap<QString, QStringList> &oneAtATime,
                            const QMap<QString, QStringList> &readAhead)
{
    EXPECT_EQ(oneAtATime.keys(), readAhead.keys());
    for (auto it = oneAtATime.cbegin(); it != oneAtATime.cend(); ++it) {
        const QStringList &expected = it.value();
        const QStringList actual = readAhead.value(it.key());
        if (it.key() == InfoTable) {
            expectNoLaterStamps(expected, actual);
            continue;
        }
        if (expected == actual)
            continue;
        QStringList missing;
        std::set_difference(expected.cbegin(), expected.cend(), actual.cbegin(), actual.cend(),
                            std::back_inserter(missing));
        QStringList extra;
        std::set_difference(actual.cbegin(), actual.cend(), expected.cbegin(), expected.cend(),
                            std::back_inserter(extra));

        ADD_FAILURE() << it.key().toStdString() << ": " << expected.size() << " rows expected, "
                      << actual.size() << " found; " << missing.size()
                      << " missing, the first: " << missing.value(0).left(300).toStdString() << "; "
                      << extra.size()
                      << " extra, the first: " << extra.value(0).left(300).toStdString();
    }
}

} // namespace tavik::test
