/*
 * Builds reproducible article rows from a seeded std::mt19937 and writes them straight through the
 * sqlite3 C API. RowGenerator::row fills the 30 values in InsertSql's column order and keeps a
 * UTF-8 copy of each text value. bindRaw binds those copies without copying them again, so a row
 * must stay alive until its statement has stepped. openRaw and createSchemaRaw prepare a
 * connection and its tables, and insertRowsRaw runs the whole path: open, prepare, one transaction
 * of generated rows, commit, close.
 */
#pragma once

// Deterministic article rows for the benchmarks: the generator of full
// article rows (bodies of 2 to 10 KB) and the raw SQLite helpers that store
// them as the program's connection would.

#include "data/store/DatabaseSchema.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <random>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace tavik::bench {

// Feeds are numbered 0 to 199; each generated row picks one at random, and its number shapes the
// sourceID, feed name and link.
constexpr int FeedCount = 200;
// Must equal both the 30 placeholders of InsertSql and the 30 entries row() puts in values, since
// bindRaw indexes both by the same position.
constexpr int ColumnCount = 30;

inline const char *const InsertSql
    = "INSERT OR REPLACE INTO articles (unread, favored, shared, broadcastFriends, isLink, "
      "isPost, fresh, like, hasEnclosures, lastLocalUpdate, subscriptionID, author, feed, "
      "feedID, postID, sourceID, title, summary, content, published, updated, linkurl, contid, "
      "shockwaveEncl, enclosures, comments, annotations, commentscount, foreignbroadcast, "
      "recommendation) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

inline const char *const Words[] = { "the",
                              "reader",
                              "feed",
                              "article",
                              "update",
                              "système",
                              "naïve",
                              "café",
                              "über",
                              "news",
                              "release",
                              "library",
                              "server",
                              "client",
                              "linux",
                              "with",
                              "and",
                              "of",
                              "résumé",
                              "data",
                              "<p>",
                              "</p>",
                              "<a href=\"https://example.com/x\">",
                              "</a>",
                              "image",
                              "video",
                              "today",
                              "Straße" };

// One article row: column values in the order of InsertSql. Booleans and
// numbers as they are bound by the program, text kept in both forms so that
// neither side pays for the other's conversion.
struct ArticleRow
{
    // Positions follow InsertSql, so index 16 is title, 17 summary and 18 content.
    QVariantList values;
    // A QString() column keeps an empty string here, but bindRaw binds it as NULL.
    std::vector<std::string> utf8; // text columns; empty for non-text ones
};

inline QString sourceIdOf(int feed)
{
    return QStringLiteral("feed/https://blog%1.example.org/feed.xml").arg(feed);
}

class RowGenerator
{
public:
    // The same seed yields the same sequence of rows, call for call.
    explicit RowGenerator(unsigned seed)
        : m_random(seed)
    { }

    // Every value comes from one shared generator, so the order of the m_random() calls fixes the
    // output. The braced list is evaluated left to right, which keeps that order stable; adding or
    // moving a call changes every later row for the same seed.
    ArticleRow row(int index)
    {
        // The feed is drawn from 0 to 199.
        const int feed = int(m_random() % FeedCount);
        // Two years of articles, newest at 1 January 2013.
        const double published = 1357000000.0 - double(m_random() % (2 * 365 * 86400));
        // True when a draw in 0..99 falls below percent, so flag(40) makes about 40% of rows
        // unread.
        const auto flag = [this](int percent) { return int(m_random() % 100) < percent; };
        // The index times a fixed constant, written as 16 zero-padded hex digits, so each index
        // gets its own distinct-looking postID.
        const QString postID
            = QStringLiteral("tag:google.com,2005:reader/item/%1")
                  .arg(qulonglong(index) * 2654435761ULL, 16, 16, QLatin1Char('0'));
        ArticleRow row;
        row.values = {
            flag(40),
            flag(5),
            flag(2),
            false,
            false,
            false,
            flag(10),
            flag(3),
            flag(5),
            QDateTime::fromSecsSinceEpoch(qint64(published) + 3600, Qt::UTC),
            sourceIdOf(feed),
            words(2),
            QStringLiteral("Blog number %1").arg(feed),
            sourceIdOf(feed),
            postID,
            sourceIdOf(feed),
            words(8),
            words(50),
            words(300 + int(m_random() % 1200)), // 2 to 10 KB
            published,
            published + 60,
            QStringLiteral("https://blog%1.example.org/%2.html").arg(feed).arg(index),
            QStringLiteral("C%1").arg(qulonglong(m_random()), 0, 16),
            QString(),
            QStringLiteral("{}"),
            QStringLiteral("[]"),
            QStringLiteral("[]"),
            0,
            QString(),
            false,
        };
        // Converted once here so that binding in a timed loop does no text conversion.
        for (const QVariant &value : row.values)
            row.utf8.push_back(value.typeId() == QMetaType::QString ? value.toString().toStdString()
                                                                    : std::string());
        return row;
    }

private:
    QString words(int count)
    {
        QString text;
        for (int i = 0; i < count; ++i) {
            if (i)
                text += QLatin1Char(' ');
            // Each word is drawn uniformly from the 28 entries of Words, some of them non-ASCII or
            // HTML fragments.
            text += QString::fromUtf8(Words[m_random() % std::size(Words)]);
        }
        return text;
    }

    std::mt19937 m_random;
};

// Binds like EGODatabase does, from the prepared UTF-8 forms.
inline void bindRaw(sqlite3_stmt *statement, const ArticleRow &row)
{
    // The type tag of each QVariant picks the sqlite3 binder; parameters are 1-based, hence i + 1.
    for (int i = 0; i < ColumnCount; ++i) {
        const QVariant &value = row.values.at(i);
        switch (value.typeId()) {
        case QMetaType::Bool:
            sqlite3_bind_int(statement, i + 1, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
            sqlite3_bind_int64(statement, i + 1, value.toLongLong());
            break;
        case QMetaType::Double:
            sqlite3_bind_double(statement, i + 1, value.toDouble());
            break;
        // Stored as seconds since the epoch with a fraction, e.g. 1356000000123 ms binds as
        // 1356000000.123.
        case QMetaType::QDateTime:
            sqlite3_bind_double(statement, i + 1,
                                double(value.toDateTime().toMSecsSinceEpoch()) / 1000.0);
            break;
        default:
            // A null QString becomes SQL NULL, while an empty but non-null one would bind as empty
            // text.
            if (value.toString().isNull())
                sqlite3_bind_null(statement, i + 1);
            else
                sqlite3_bind_text(statement, i + 1, row.utf8[i].data(), int(row.utf8[i].size()),
                                  SQLITE_STATIC);
        }
    }
}

inline sqlite3 *openRaw(const QString &path)
{
    sqlite3 *handle = nullptr;
    // The handle belongs to the caller, who closes it with sqlite3_close.
    sqlite3_open(path.toUtf8().constData(), &handle);
    // The settings the wrapper gives its connection.
    sqlite3_exec(handle, "PRAGMA synchronous = 0", nullptr, nullptr, nullptr);
    // Each statement of the schema is run alone; the info table comes after the main tables and
    // their indexes.
    sqlite3_exec(handle, "PRAGMA cache_size=4000", nullptr, nullptr, nullptr);
    return handle;
}

inline void createSchemaRaw(sqlite3 *handle)
{
    QStringList statements = DatabaseSchema::mainTables() + DatabaseSchema::indexes();
    statements += DatabaseSchema::infoTable();
    for (const QString &statement : statements)
        sqlite3_exec(handle, statement.toUtf8().constData(), nullptr, nullptr, nullptr);
}

// Fills the store at `path` with `rows` generated rows in one transaction;
// `adjust` may change each row before it is bound.
inline void insertRowsRaw(const QString &path, int rows, unsigned seed,
                          const std::function<void(ArticleRow &)> &adjust = {})
{
    sqlite3 *handle = openRaw(path);
    sqlite3_stmt *insert = nullptr;
    // Prepared once and reused for every row through reset.
    sqlite3_prepare_v2(handle, InsertSql, -1, &insert, nullptr);
    // One transaction keeps the sqlite3 journal work to a single commit for all rows.
    sqlite3_exec(handle, "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
    RowGenerator generator(seed);
    for (int i = 0; i < rows; ++i) {
        ArticleRow row = generator.row(i);
        if (adjust)
            adjust(row);
        bindRaw(insert, row);
        sqlite3_step(insert);
        // Reset lets the next row's bindings replace this row's on the same statement.
        sqlite3_reset(insert);
    }
    sqlite3_exec(handle, "COMMIT TRANSACTION", nullptr, nullptr, nullptr);
    sqlite3_finalize(insert);
    sqlite3_close(handle);
}

} // namespace tavik::bench
