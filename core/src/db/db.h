#pragma once

#include "db/statement_cache.h"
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

    // A statement of `sql` (one statement). The connection keeps it when it is released, reset and
    // without its bindings, and hands it out again for the same text, so each text is parsed once;
    // while it is in use, the same text gets a statement of its own.
    Result<Statement> prepare(std::string_view sql);
    // Runs one statement that takes no parameters, through the cache.
    Result<void> run(std::string_view sql);
    // Runs a batch of statements that take no parameters, parsed anew each time.
    Result<void> execute(std::string_view sql);

    // Closes the connection now, after finalizing the kept statements. SQLite refuses while a
    // statement is still in use; the connection then stays open and usable, and the refusal is the
    // error.
    Result<void> close();

    // The connection's last error as a Db error.
    CoreError last_error() const;

    sqlite3* handle() const { return m_handle.get(); }

    // The name of a new savepoint, by its depth: unique among the open ones, so nested savepoints
    // never collide, and the same for every savepoint at that depth, so its statements are kept.
    // Savepoints end in the reverse order of their opening.
    std::string open_savepoint_name() { return "vantorel_" + std::to_string(++m_savepoint_depth); }
    void savepoint_ended() { --m_savepoint_depth; }

    // Whether a Transaction (all or nothing) is open on the connection; kept by Transaction.
    bool transaction_open() const { return m_transaction_open; }
    void set_transaction_open(bool open) { m_transaction_open = open; }

private:
    explicit Db(sqlite3* handle)
        : m_handle(handle)
        , m_cache(std::make_shared<StatementCache>())
    {
    }

    std::unique_ptr<sqlite3, Freer<sqlite3_close_v2>> m_handle;
    // Declared after the handle, so the kept statements are finalized before the connection closes.
    // Shared with the statements in use, which finalize themselves once it is gone.
    std::shared_ptr<StatementCache> m_cache;
    unsigned long m_savepoint_depth = 0;
    bool m_transaction_open = false;
};
