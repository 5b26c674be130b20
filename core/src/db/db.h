#pragma once

#include "error/result.h"
#include "handle/freer.h"

#include <memory>
#include <sqlite3.h>
#include <string>
#include <string_view>

class Statement;

// One SQLite connection, opened without SQLite's own serialisation: its owner serialises every use.
class Db {
public:
    // Opens or creates the database at `filename`, passed to SQLite as its bytes; URI names are
    // accepted, so callers that take a file path make it absolute first.
    static Result<Db> open(std::string const& filename);

    Result<Statement> prepare(std::string_view sql);
    // Runs a batch of statements that take no parameters.
    Result<void> execute(std::string_view sql);

    // Closes the connection now. SQLite refuses while a statement is unfinalised; the connection then
    // stays open and usable, and the refusal is the error.
    Result<void> close();

    // The connection's last error as a Db error.
    CoreError last_error() const;

    sqlite3* handle() const { return m_handle.get(); }

    // A name for a new savepoint, unique on this connection, so nested savepoints never collide.
    std::string next_savepoint_name();

private:
    explicit Db(sqlite3* handle)
        : m_handle(handle)
    {
    }

    std::unique_ptr<sqlite3, Freer<sqlite3_close_v2>> m_handle;
    unsigned long m_savepoint_count = 0;
};
