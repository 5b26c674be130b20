/*
 * Runs the SQL behind nested savepoints; a non-null m_db means the savepoint is still open and the
 * destructor must undo it.
 */
#include "db/savepoint.h"

Result<Savepoint> Savepoint::open(Db& db, InTransaction in_transaction)
{
    if (db.transaction_open() && in_transaction == InTransaction::Skip)
        return Savepoint(nullptr, {});
    std::string name = db.open_savepoint_name();
    if (auto opened = db.run("SAVEPOINT " + name); !opened) {
        // The name already raised the depth, so a failed open lowers it again.
        db.savepoint_ended();
        return std::unexpected(std::move(opened).error());
    }
    return Savepoint(&db, std::move(name));
}

Savepoint::Savepoint(Savepoint&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
    , m_name(std::move(other.m_name))
{
}

Savepoint::~Savepoint()
{
    if (m_db == nullptr)
        return;
    // Nothing can report from here; a failed rollback leaves the enclosing transaction to the caller.
    (void)m_db->run("ROLLBACK TO " + m_name);
    (void)m_db->run("RELEASE " + m_name);
    m_db->savepoint_ended();
}

Result<void> Savepoint::commit()
{
    if (m_db == nullptr)
        return {};
    TRY(m_db->run("RELEASE " + m_name));
    m_db->savepoint_ended();
    // Cleared only after a successful release; until then the destructor still rolls back.
    m_db = nullptr;
    return {};
}
