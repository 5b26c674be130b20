#include "db/savepoint.h"

Result<Savepoint> Savepoint::open(Db& db)
{
    std::string name = db.next_savepoint_name();
    TRY(db.execute("SAVEPOINT " + name));
    return Savepoint(db, std::move(name));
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
    (void)m_db->execute("ROLLBACK TO " + m_name);
    (void)m_db->execute("RELEASE " + m_name);
}

Result<void> Savepoint::commit()
{
    TRY(m_db->execute("RELEASE " + m_name));
    m_db = nullptr;
    return {};
}
