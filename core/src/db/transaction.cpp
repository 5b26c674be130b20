#include "db/transaction.h"

#include <sqlite3.h>
#include <utility>

Result<Transaction> Transaction::begin(Db& db)
{
    TRY(db.execute("BEGIN"));
    db.set_transaction_open(true);
    return Transaction(db);
}

Transaction::Transaction(Transaction&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
{
}

Transaction::~Transaction()
{
    if (m_db == nullptr)
        return;
    // Nothing can report from here, and this may run while a failed allocation unwinds: SQLite is
    // called directly, so no error text of ours is made. A rollback after SQLite's own finds no
    // transaction and fails.
    (void)sqlite3_exec(m_db->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    end();
}

Result<void> Transaction::commit()
{
    auto committed = m_db->execute("COMMIT");
    if (!committed)
        return committed; // the destructor rolls back what COMMIT left open
    end();
    return {};
}

void Transaction::end()
{
    m_db->set_transaction_open(false);
    m_db = nullptr;
}
