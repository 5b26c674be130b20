#include "import/royal_import.h"

#include <algorithm>

RoyalProperties::RoyalProperties(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs)
{
    for (auto const& [name, value] : pairs)
        insert_or_assign(name, value);
}

RoyalProperties::Entry const* RoyalProperties::entry(std::string_view name) const
{
    // From the end: the last element of a name holds its value.
    auto const found = std::ranges::find_if(
        m_entries.rbegin(), m_entries.rend(), [&](Entry const& entry) { return name_of(entry) == name; });
    return found == m_entries.rend() ? nullptr : &*found;
}

std::optional<std::string_view> RoyalProperties::find(std::string_view name) const
{
    auto const* found = entry(name);
    if (found == nullptr)
        return std::nullopt;
    return value_of(*found);
}

void RoyalProperties::reserve_like(RoyalProperties const& other)
{
    m_bytes.reserve(other.m_bytes.size());
    m_entries.reserve(other.m_entries.size());
}

void RoyalProperties::open(std::string_view name)
{
    m_open.name_at = static_cast<std::uint32_t>(m_bytes.size());
    m_open.name_size = static_cast<std::uint32_t>(name.size());
    m_bytes.append(name);
    m_open.value_at = static_cast<std::uint32_t>(m_bytes.size());
}

void RoyalProperties::close()
{
    m_open.value_size = static_cast<std::uint32_t>(m_bytes.size() - m_open.value_at);
    // A later element of the same name replaces the value by standing after it (see entry()): looking
    // for the earlier one here would make an object of many properties cost their square.
    m_entries.push_back(m_open);
}

void RoyalProperties::insert_or_assign(std::string_view name, std::string_view value)
{
    open(name);
    append(value);
    close();
}

std::vector<std::pair<std::string_view, std::string_view>> RoyalProperties::sorted() const
{
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    pairs.reserve(m_entries.size());
    for (auto const& entry : m_entries)
        pairs.emplace_back(name_of(entry), value_of(entry));
    // The last value of each name: a stable sort keeps their order, then each run keeps its end.
    std::ranges::stable_sort(pairs, {}, &std::pair<std::string_view, std::string_view>::first);
    std::vector<std::pair<std::string_view, std::string_view>> last;
    for (std::size_t i = 0; i < pairs.size(); ++i)
        if (i + 1 == pairs.size() || pairs[i + 1].first != pairs[i].first)
            last.push_back(pairs[i]);
    return last;
}

bool RoyalProperties::operator==(RoyalProperties const& other) const
{
    return sorted() == other.sorted();
}
