/*
 * Appends change_log rows through a bound insert; seq is left out, so SQLite numbers the rows
 * itself and never reuses a number.
 */
#include "store/store.h"

#include "db/statement.h"

Result<void> store_log_change(
    Store& store, std::string_view entity, std::string_view entity_id, std::string_view operation)
{
    auto statement = TRY(
        store.db().prepare("INSERT INTO change_log(entity, entity_id, op, at) VALUES (?1, ?2, ?3, ?4)"));
    TRY(statement.bind(1, entity));
    TRY(statement.bind(2, entity_id));
    TRY(statement.bind(3, operation));
    TRY(statement.bind(4, now_millis()));
    return statement.run();
}
