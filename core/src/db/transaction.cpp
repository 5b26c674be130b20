#include "db/transaction.h"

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
    // Nothing can report from here; a rollback after SQLite's own finds no transaction and fails.
    (void)m_db->execute("ROLLBACK");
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
