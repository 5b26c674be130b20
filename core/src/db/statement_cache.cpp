/*
 * Looks up each SQL text by view and copies it into a key string only when its slot is first made.
 */
#include "db/statement_cache.h"

StatementCache::Slot& StatementCache::slot(std::string_view sql)
{
    if (auto found = m_slots.find(sql); found != m_slots.end())
        return found->second;
    return m_slots.emplace(std::string(sql), Slot {}).first->second;
}

void StatementCache::finalize_idle()
{
    for (auto& [sql, slot] : m_slots) {
        sqlite3_finalize(slot.idle);
        slot.idle = nullptr;
    }
}
