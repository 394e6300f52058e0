#pragma once

// The floor of a sync benchmark, in three parts measured one by one: the
// cycle's own requests sent again through the bare transport, one after the
// other; their replies parsed by the bare libraries (libxml2's streaming
// reader, RapidJSON) without building a record; and one raw sqlite3
// transaction inserting the rows the engine stored.

#include "support/http/HttpTransport.h"
#include "tools/ReaderService.h"

#include <QFile>
#include <chrono>
#include <libxml/xmlreader.h>
#include <rapidjson/document.h>
#include <sqlite3.h>
#include <vector>

namespace tavik::bench {

inline double nowMs()
{
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Replayed
{
    double wallMs = 0;
    QList<QByteArray> bodies;
};

// The recorded requests sent again, in order, on this thread.
inline Replayed replay(const QList<TestHttpRequest> &requests, const ReaderService &service)
{
    Replayed replayed;
    const double start = nowMs();
    for (const TestHttpRequest &recorded : requests) {
        HttpRequest request;
        request.url = service.url(recorded.target);
        request.method = recorded.method;
        for (const auto &[name, value] : recorded.headers) {
            const QByteArray lower = name.toLower();
            if (lower != "host" && lower != "content-length" && lower != "connection"
                && lower != "transfer-encoding")
                request.headers.append(name, value);
        }
        request.body = recorded.body;
        request.handleCookies = false;
        request.replyKind = ReplyKind::ItemContents;
        const HttpResult result = HttpTransport::send(request);
        if (result.hasReply())
            replayed.bodies.append(result.reply().body);
    }
    replayed.wallMs = nowMs() - start;
    return replayed;
}

// Every node of an XML reply visited by the streaming reader, with the
// text of each text node asked for, as any reader of the fields must.
inline void readXml(const QByteArray &body)
{
    xmlTextReaderPtr reader
        = xmlReaderForMemory(body.constData(), int(body.size()), nullptr, nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!reader)
        return;
    while (xmlTextReaderRead(reader) == 1) {
        if (xmlTextReaderNodeType(reader) == XML_READER_TYPE_TEXT)
            xmlTextReaderConstValue(reader);
    }
    xmlFreeTextReader(reader);
}

// RapidJSON's SAX reader with a handler that keeps nothing.
struct DiscardingHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DiscardingHandler>
{
    bool Default() { return true; }
};

inline void readJson(const QByteArray &body)
{
    rapidjson::Reader reader;
    rapidjson::StringStream stream(body.constData());
    DiscardingHandler handler;
    reader.Parse(stream, handler);
}

// Answers the wall time of parsing every body by the bare library of its kind.
inline double bareParse(const QList<QByteArray> &bodies)
{
    const double start = nowMs();
    for (const QByteArray &body : bodies) {
        const QByteArray head = body.left(64).trimmed();
        if (head.startsWith('{') || head.startsWith('['))
            readJson(body);
        else if (head.startsWith('<'))
            readXml(body);
    }
    return nowMs() - start;
}

// One row's column values as sqlite3 copies them.
using Row = std::vector<sqlite3_value *>;

struct Table
{
    QByteArray name;
    int columns = 0;
    std::vector<Row> rows;

    Table() = default;
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;
    ~Table()
    {
        for (Row &row : rows)
            for (sqlite3_value *value : row)
                sqlite3_value_free(value);
    }
};

inline void readRows(sqlite3 *store, const QByteArray &name, qint64 afterRowid, Table &table)
{
    table.name = name;
    sqlite3_stmt *select = nullptr;
    const QByteArray sql = "SELECT * FROM " + name + " WHERE rowid > ?";
    sqlite3_prepare_v2(store, sql.constData(), -1, &select, nullptr);
    sqlite3_bind_int64(select, 1, afterRowid);
    table.columns = sqlite3_column_count(select);
    while (sqlite3_step(select) == SQLITE_ROW) {
        Row row;
        row.reserve(size_t(table.columns));
        for (int column = 0; column < table.columns; ++column)
            row.push_back(sqlite3_value_dup(sqlite3_column_value(select, column)));
        table.rows.push_back(std::move(row));
    }
    sqlite3_finalize(select);
}

inline qint64 maxRowid(sqlite3 *store, const char *table)
{
    sqlite3_stmt *select = nullptr;
    sqlite3_prepare_v2(store,
                       (QByteArray("SELECT coalesce(max(rowid), 0) FROM ") + table).constData(), -1,
                       &select, nullptr);
    sqlite3_step(select);
    const qint64 result = sqlite3_column_int64(select, 0);
    sqlite3_finalize(select);
    return result;
}

// The rows of `articles` and `articleIDs` past the given rowids, inserted by
// the raw C API into a fresh database with the store's schema and settings,
// in one transaction; answers the insert's wall time.
inline double rawInsert(const QString &storePath, qint64 articlesAfter, qint64 idsAfter,
                        const QString &scratchPath, qsizetype *rowCount)
{
    sqlite3 *store = nullptr;
    sqlite3_open_v2(storePath.toUtf8().constData(), &store, SQLITE_OPEN_READONLY, nullptr);
    Table articles;
    Table ids;
    readRows(store, "articles", articlesAfter, articles);
    readRows(store, "articleIDs", idsAfter, ids);
    QList<QByteArray> schema;
    sqlite3_stmt *select = nullptr;
    sqlite3_prepare_v2(store,
                       "SELECT sql FROM sqlite_master WHERE tbl_name IN ('articles', 'articleIDs') "
                       "AND sql IS NOT NULL ORDER BY type = 'index'",
                       -1, &select, nullptr);
    while (sqlite3_step(select) == SQLITE_ROW)
        schema.append(reinterpret_cast<const char *>(sqlite3_column_text(select, 0)));
    sqlite3_finalize(select);
    sqlite3_close(store);

    QFile::remove(scratchPath);
    sqlite3 *scratch = nullptr;
    sqlite3_open(scratchPath.toUtf8().constData(), &scratch);
    sqlite3_exec(scratch, "PRAGMA synchronous = 0", nullptr, nullptr, nullptr);
    for (const QByteArray &statement : schema)
        sqlite3_exec(scratch, statement.constData(), nullptr, nullptr, nullptr);

    const double start = nowMs();
    sqlite3_exec(scratch, "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
    for (const Table *table : { &articles, &ids }) {
        QByteArray sql = "INSERT OR REPLACE INTO " + table->name + " VALUES (?";
        for (int column = 1; column < table->columns; ++column)
            sql += ", ?";
        sql += ")";
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(scratch, sql.constData(), -1, &insert, nullptr);
        for (const Row &row : table->rows) {
            for (int column = 0; column < table->columns; ++column)
                sqlite3_bind_value(insert, column + 1, row[size_t(column)]);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
    }
    sqlite3_exec(scratch, "COMMIT TRANSACTION", nullptr, nullptr, nullptr);
    const double wall = nowMs() - start;
    sqlite3_close(scratch);
    *rowCount = qsizetype(articles.rows.size() + ids.rows.size());
    return wall;
}

struct Floor
{
    qsizetype requests = 0;
    double replayMs = 0;
    double parseMs = 0;
    double insertMs = 0;
    qsizetype rows = 0;
    double totalMs() const { return replayMs + parseMs + insertMs; }
};

} // namespace tavik::bench
