/*
 * Copies the rows of four tables from one SQLite database into another and times only the writing.
 * The source is read fully into memory and closed before the clock starts, so reading costs
 * nothing in the figure. Each entry of the table array pairs a SELECT with an INSERT, and the
 * values travel between them by position alone. Every copied row is followed by a change_log row
 * with the same time stamp. The errors the helpers check for end the process, so the caller gets a
 * time or nothing.
 */
#include "plain_writes.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

// One row as the source holds it: every column a text, an integer or NULL, in the table's order.
struct Value {
    // Tells which of the other two fields holds the value; for NULL both keep their defaults.
    int type = SQLITE_NULL;
    std::string text;
    sqlite3_int64 integer = 0;
};
using Row = std::vector<Value>;

// Reads the connection's latest error, so it has to run before another call on `db` replaces that
// message. Exiting inside the transaction leaves it uncommitted.
[[noreturn]] void fail(sqlite3* db, char const* what)
{
    std::fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : "no connection");
    std::exit(1);
}

// Without SQLITE_OPEN_CREATE a path that does not exist is a failure and does not become a new,
// empty database.
sqlite3* open(std::filesystem::path const& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        fail(db, "open");
    return db;
}

sqlite3_stmt* prepare(sqlite3* db, char const* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        fail(db, sql);
    return statement;
}

std::vector<Row> read_rows(sqlite3* db, char const* sql)
{
    auto* statement = prepare(db, sql);
    std::vector<Row> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        Row row(static_cast<std::size_t>(sqlite3_column_count(statement)));
        for (int i = 0; i < static_cast<int>(row.size()); ++i) {
            auto& value = row[static_cast<std::size_t>(i)];
            // The type is asked before the value, because sqlite3_column_text may convert the
            // column and leave its type undefined. The text is copied into the row since SQLite's
            // pointer lasts only until the next step.
            value.type = sqlite3_column_type(statement, i);
            if (value.type == SQLITE_INTEGER)
                value.integer = sqlite3_column_int64(statement, i);
            else if (value.type != SQLITE_NULL)
                value.text = reinterpret_cast<char const*>(sqlite3_column_text(statement, i));
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return rows;
}

sqlite3_int64 now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void step(sqlite3* db, sqlite3_stmt* statement)
{
    // An INSERT yields no rows, so SQLITE_DONE is its one successful result.
    if (sqlite3_step(statement) != SQLITE_DONE)
        fail(db, "step");
    // A reset statement can run again without being prepared anew. It keeps its bindings, which is
    // harmless here because write_row binds every parameter again.
    sqlite3_reset(statement);
}

// The row's columns, then the time stamp as the last parameter.
void write_row(sqlite3* db, sqlite3_stmt* insert, sqlite3_stmt* log, char const* entity, Row const& row)
{
    int index = 1;
    for (auto const& value : row) {
        // SQLITE_STATIC makes SQLite use the row's own characters without a copy, so the row must
        // stay alive and unchanged until the step below has run.
        if (value.type == SQLITE_INTEGER)
            sqlite3_bind_int64(insert, index, value.integer);
        else if (value.type == SQLITE_NULL)
            sqlite3_bind_null(insert, index);
        else
            sqlite3_bind_text(
                insert, index, value.text.data(), static_cast<int>(value.text.size()), SQLITE_STATIC);
        ++index;
    }
    // Taken once, so that the row's updated_at and its log entry's `at` are equal.
    auto const at = now_ms();
    // The loop leaves `index` one past the last column: a tenant has six columns, so the stamp
    // goes to ?7.
    sqlite3_bind_int64(insert, index, at);
    step(db, insert);
    sqlite3_bind_text(log, 1, entity, -1, SQLITE_STATIC);
    // Relies on each SELECT naming a text id first; an integer there would leave `text` empty and
    // log an empty entity_id.
    sqlite3_bind_text(log, 2, row[0].text.data(), static_cast<int>(row[0].text.size()), SQLITE_STATIC);
    sqlite3_bind_text(log, 3, "save", -1, SQLITE_STATIC);
    sqlite3_bind_int64(log, 4, at);
    step(db, log);
}

struct Table {
    char const* entity;
    char const* select;
    char const* insert;
};

// A column added to a SELECT must stand at the same place in its INSERT, with updated_at kept
// last. The order of the entries is the order of writing.
constexpr Table tables[] = {
    { "tenant", "SELECT id, name, color, notes, credential_id, sort FROM tenant",
        "INSERT INTO tenant(id, name, color, notes, credential_id, sort, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)" },
    { "credential", "SELECT id, tenant_id, name, username, kind, notes, owner_connection_id FROM credential",
        "INSERT INTO credential(id, tenant_id, name, username, kind, notes, owner_connection_id, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)" },
    { "folder", "SELECT id, tenant_id, parent_id, name, notes, credential_id, sort FROM folder",
        "INSERT INTO folder(id, tenant_id, parent_id, name, notes, credential_id, sort, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)" },
    { "connection",
        "SELECT id, tenant_id, folder_id, name, protocol, host, port, credential_id, settings, notes, "
        "favorite, sort FROM connection",
        "INSERT INTO connection(id, tenant_id, folder_id, name, protocol, host, port, credential_id, "
        "settings, notes, favorite, sort, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)" },
};

} // namespace

double plain_write_ms(std::filesystem::path const& source, std::filesystem::path const& target)
{
    auto* from = open(source);
    // Filled in the order of `tables`, so rows[t] belongs to tables[t].
    std::vector<std::vector<Row>> rows;
    for (auto const& table : tables)
        rows.push_back(read_rows(from, table.select));
    sqlite3_close(from);

    auto* db = open(target);
    auto const start = std::chrono::steady_clock::now();
    // One transaction around all inserts; without it SQLite would commit each statement on its
    // own.
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db, "BEGIN");
    auto* log = prepare(db, "INSERT INTO change_log(entity, entity_id, op, at) VALUES (?1, ?2, ?3, ?4)");
    for (std::size_t t = 0; t < std::size(tables); ++t) {
        auto* insert = prepare(db, tables[t].insert);
        for (auto const& row : rows[t])
            write_row(db, insert, log, tables[t].entity, row);
        sqlite3_finalize(insert);
    }
    sqlite3_finalize(log);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db, "COMMIT");
    // Read after COMMIT, since committing is part of the cost of the writes.
    auto const elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
    sqlite3_close(db);
    return elapsed.count();
}
