#pragma once

#include "db/db.h"
#include "error/result.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The open inventory database: one connection and nothing else. Used under the store mutex of the
// application state only; never by two threads at once.
class Store {
public:
    explicit Store(Db db)
        : m_db(std::move(db))
    {
    }

    Db& db() { return m_db; }
    // Closes the database now (see Db::close); a refusal leaves it open.
    Result<void> close() { return m_db.close(); }

private:
    Db m_db;
};

inline constexpr std::int64_t schema_version = 3;

// Script n brings the schema from version n - 1 to n. The texts are stored in the database as they
// are, so they are kept byte for byte.
extern std::array<std::string_view, 3> const schema_scripts;

// Creates the missing folders of `path` (0700), opens or creates the database file (0600) and migrates
// it. The path is made absolute and passed to SQLite as its bytes.
Result<Store> store_open(std::filesystem::path const& path);

// Sets WAL and foreign keys, then runs the missing schema scripts in one savepoint. On failure the
// connection is closed and the schema version stays as it was.
Result<Store> store_migrate(Db db);

// An empty database in memory, migrated to the current schema.
Result<Store> store_open_memory();

// The value stored under `key`, or none when no row has that key.
Result<std::optional<std::vector<std::uint8_t>>> store_meta_get(Store& store, std::string_view key);
Result<void> store_meta_set(Store& store, std::string_view key, std::span<std::uint8_t const> value);

// Appends one change-log row stamped with now_millis.
Result<void> store_log_change(
    Store& store, std::string_view entity, std::string_view entity_id, std::string_view operation);

// Writes a compacted copy of the whole database (0600) to `target`. An existing target is replaced
// only once the copy is complete; a failed copy leaves it as it was.
// The copy is written under a hidden temporary name beside the target; `reached` is told
// "backup-created" and "backup-written" (a test stops the program there). Temporary copies that an
// earlier backup left in the folder when it was cut off are removed first.
Result<void> store_backup(Store& store, std::filesystem::path const& target,
    std::function<void(std::string_view)> const& reached = {});
// Writes the same copy but never over an existing file: it takes the first of candidate(1),
// candidate(2), … that is still free when the finished copy is moved there, and answers that path.
// `placing` is told the hidden copy and each candidate before the copy is moved there; its failure
// ends the backup.
using BackupPlacing = std::function<Result<void>(
    std::filesystem::path const& temporary, std::filesystem::path const& candidate)>;
Result<std::filesystem::path> store_backup_fresh(Store& store,
    std::function<std::filesystem::path(unsigned)> const& candidate,
    std::function<void(std::string_view)> const& reached = {}, BackupPlacing const& placing = {});
// Removes the temporary copies (and their SQLite journals) that a backup cut off by a crash left in
// the folder; a copy still being written is locked by its writer and stays.
void remove_stale_backup_copies(std::filesystem::path const& folder);

// A new UUID version 7 as 36-character lower-case hyphenated text.
std::string new_record_id();
// Eight lower-case hex digits from the random tail of a new record id (its last eight characters,
// reversed): a short name for a fresh folder or file.
std::string short_random_token();

// Whole milliseconds since 1970-01-01 UTC; a time before 1970 gives 0.
std::int64_t millis_since_epoch(std::chrono::system_clock::time_point time);
std::int64_t now_millis();
