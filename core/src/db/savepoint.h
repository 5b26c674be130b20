#pragma once

#include "db/db.h"
#include "error/result.h"

#include <string>

// Whether a savepoint is opened inside an open Transaction. There a failure rolls back the whole
// transaction, so a savepoint only pays off where the caller goes on past a failure.
enum class InTransaction { Skip, Keep };

// Groups statements atomically. Savepoints nest, inside one another and inside a caller's own
// BEGIN ... COMMIT, which a plain transaction could not. Unless committed, the destructor rolls the
// savepoint back and releases it. A skipped savepoint runs no statement and commits at once.
class Savepoint {
public:
    static Result<Savepoint> open(Db& db, InTransaction in_transaction = InTransaction::Skip);

    Savepoint(Savepoint&& other) noexcept;
    Savepoint& operator=(Savepoint&&) = delete;
    Savepoint(Savepoint const&) = delete;
    Savepoint& operator=(Savepoint const&) = delete;
    ~Savepoint();

    // Releases the savepoint, keeping its changes; on failure the destructor still rolls back.
    Result<void> commit();

private:
    Savepoint(Db* db, std::string name)
        : m_db(db)
        , m_name(std::move(name))
    {
    }

    Db* m_db; // none once committed, or when skipped
    std::string m_name;
};
