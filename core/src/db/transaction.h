#pragma once

#include "db/db.h"
#include "error/result.h"

// One all-or-nothing transaction (BEGIN ... COMMIT) around many repository calls. Any failure in
// it rolls the whole of it back, so the savepoints the repositories open for themselves guard
// nothing while it is open and are skipped (see Savepoint). Unless committed, the destructor rolls
// back.
class Transaction {
public:
    static Result<Transaction> begin(Db& db);

    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(Transaction const&) = delete;
    Transaction& operator=(Transaction const&) = delete;
    ~Transaction();

    // A failed COMMIT may leave the transaction open; it is rolled back then.
    Result<void> commit();

private:
    explicit Transaction(Db& db)
        : m_db(&db)
    {
    }

    void end();

    Db* m_db;
};
