/*
 * Reads and writes single values of the meta table by key, keeping a missing key apart from a
 * failure.
 */
#include "store/store.h"

#include "db/statement.h"

Result<std::optional<std::vector<std::uint8_t>>> store_meta_get(Store& store, std::string_view key)
{
    auto statement = TRY(store.db().prepare("SELECT value FROM meta WHERE key = ?1"));
    TRY(statement.bind(1, key));
    if (!TRY(statement.step()))
        return std::nullopt;
    auto value = TRY(statement.column_optional_blob(0));
    // The schema declares value NOT NULL, so a NULL is reported as an error rather than as a
    // missing key.
    if (!value)
        return std::unexpected(CoreError::db("meta value is NULL, expected BLOB"));
    return value;
}

Result<void> store_meta_set(Store& store, std::string_view key, std::span<std::uint8_t const> value)
{
    // A key that exists keeps its row and takes the new value instead of failing on the primary
    // key.
    auto statement = TRY(store.db().prepare("INSERT INTO meta(key, value) VALUES (?1, ?2) "
                                            "ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
    TRY(statement.bind(1, key));
    TRY(statement.bind_blob(2, value));
    return statement.run();
}
