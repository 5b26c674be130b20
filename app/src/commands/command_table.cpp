/*
 * Files rows in a map under a copy of their own name; looking up an unknown name gives null.
 */
#include "commands/command_table.h"

void CommandTable::add(CommandRow row)
{
    auto name = row.name;
    m_rows.insert_or_assign(std::move(name), std::move(row));
}

CommandRow const* CommandTable::find(std::string_view name) const
{
    auto it = m_rows.find(name);
    return it == m_rows.end() ? nullptr : &it->second;
}
