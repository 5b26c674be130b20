#include "backup/backup.h"

#include "db/statement.h"
#include "store/store.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace {

using SchemaRow = std::tuple<std::string, std::string, std::string, std::optional<std::string>>;

Result<std::vector<SchemaRow>> schema_rows(Db& db)
{
    auto statement
        = TRY(db.prepare("SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type, name"));
    std::vector<SchemaRow> rows;
    while (TRY(statement.step())) {
        auto type = TRY(statement.column_text(0));
        auto name = TRY(statement.column_text(1));
        auto table = TRY(statement.column_text(2));
        auto sql = TRY(statement.column_optional_text(3));
        rows.emplace_back(std::move(type), std::move(name), std::move(table), std::move(sql));
    }
    return rows;
}

// The statistics tables that ANALYZE makes are SQLite's own, not part of the program's schema.
bool is_statistics(SchemaRow const& row)
{
    return std::get<0>(row) == "table" && std::get<1>(row).starts_with("sqlite_stat");
}

struct OwnRows {
    std::vector<SchemaRow> schema;
    // What ANALYZE adds on this SQLite; a file may hold some of these or none.
    std::vector<SchemaRow> statistics;
};

// What the schema scripts up to `version` make, on an empty database of their own.
Result<OwnRows> own_rows(std::int64_t version)
{
    auto db = TRY(Db::open(":memory:"));
    for (std::int64_t n = 1; n <= version; ++n)
        TRY(db.execute(schema_scripts[static_cast<std::size_t>(n - 1)]));
    auto schema = TRY(schema_rows(db));
    OwnRows own { .schema = std::move(schema), .statistics = {} };
    TRY(db.execute("ANALYZE"));
    for (auto& row : TRY(schema_rows(db))) {
        if (is_statistics(row))
            own.statistics.push_back(std::move(row));
    }
    return own;
}

bool matches_own(std::vector<SchemaRow> found, OwnRows const& own)
{
    // Stable, so that the rest keeps the order both lists were read in.
    auto const statistics
        = std::ranges::stable_partition(found, [](auto const& row) { return !is_statistics(row); });
    for (auto const& row : statistics) {
        if (std::ranges::find(own.statistics, row) == own.statistics.end())
            return false;
    }
    found.erase(statistics.begin(), statistics.end());
    return found == own.schema;
}

// A foreign file is only read: no trigger or view of it can run, and no function it names is called.
void distrust(Db& db)
{
    sqlite3* handle = db.handle();
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
}

} // namespace

Result<SchemaCheck> check_own_schema(std::filesystem::path const& file)
{
    auto db = TRY(Db::open(file.native()));
    distrust(db);
    auto version_statement = TRY(db.prepare("PRAGMA user_version"));
    if (!TRY(version_statement.step()))
        return SchemaCheck::Foreign;
    auto const version = TRY(version_statement.column_int(0));
    if (version > schema_version)
        return SchemaCheck::Newer;
    if (version < 0)
        return SchemaCheck::Foreign;
    // Every table, index, view and trigger with its exact text: the same scripts on SQLite write
    // the same texts, and anything added, changed or left out shows.
    auto found = TRY(schema_rows(db));
    auto const own = TRY(own_rows(version));
    if (!matches_own(std::move(found), own))
        return SchemaCheck::Foreign;
    return SchemaCheck::Own;
}
