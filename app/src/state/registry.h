#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A mutex around a map keyed by session (or transfer) id. Every operation holds the mutex for that one
// map operation only, so no caller ever waits or takes another lock under it.
template <typename Value>
class Registry {
public:
    // Stores the value under id, replacing (and releasing) an earlier one.
    void insert(std::string id, Value value)
    {
        std::scoped_lock lock(m_mutex);
        m_entries.insert_or_assign(std::move(id), std::move(value));
    }

    // Stores the value under id and hands back the one it replaced, so the caller can tell it to end.
    std::optional<Value> replace(std::string id, Value value)
    {
        std::scoped_lock lock(m_mutex);
        auto it = m_entries.find(id);
        if (it == m_entries.end()) {
            m_entries.emplace(std::move(id), std::move(value));
            return std::nullopt;
        }
        return std::exchange(it->second, std::move(value));
    }

    // Removes the entry only when owned(entry) holds, so an owner never removes its successor's entry.
    template <typename Owned>
    std::optional<Value> take_if(std::string_view id, Owned const& owned)
    {
        std::scoped_lock lock(m_mutex);
        auto it = m_entries.find(id);
        if (it == m_entries.end() || !owned(it->second))
            return std::nullopt;
        auto value = std::move(it->second);
        m_entries.erase(it);
        return value;
    }

    // A copy of the entry (for shared handles: another reference to it).
    std::optional<Value> find(std::string_view id) const
    {
        std::scoped_lock lock(m_mutex);
        auto it = m_entries.find(id);
        if (it == m_entries.end())
            return std::nullopt;
        return it->second;
    }

    // Copies of every entry (for shared handles: references), for the program's end.
    std::vector<Value> values() const
    {
        std::scoped_lock lock(m_mutex);
        std::vector<Value> copies;
        copies.reserve(m_entries.size());
        for (auto const& [id, value] : m_entries)
            copies.push_back(value);
        return copies;
    }

    // Removes every entry and hands them to the caller.
    std::vector<Value> take_all()
    {
        std::scoped_lock lock(m_mutex);
        std::vector<Value> taken;
        taken.reserve(m_entries.size());
        for (auto& [id, value] : m_entries)
            taken.push_back(std::move(value));
        m_entries.clear();
        return taken;
    }

    // Removes the entry and hands it to the caller.
    std::optional<Value> take(std::string_view id)
    {
        std::scoped_lock lock(m_mutex);
        auto it = m_entries.find(id);
        if (it == m_entries.end())
            return std::nullopt;
        auto value = std::move(it->second);
        m_entries.erase(it);
        return value;
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, Value, std::less<>> m_entries;
};
