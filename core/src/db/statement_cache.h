#pragma once

#include <sqlite3.h>
#include <string>
#include <string_view>
#include <unordered_map>

// The idle prepared statements of one connection, at most one per SQL text. A statement in use is
// not in here, so a second use of the same text while the first still steps gets a statement of
// its own. Used by the connection's owner alone, like the connection.
class StatementCache {
public:
    // Where the statement of one SQL text waits between uses; stays in place while the cache lives.
    struct Slot {
        sqlite3_stmt* idle = nullptr;
    };

    StatementCache() = default;
    StatementCache(StatementCache const&) = delete;
    StatementCache& operator=(StatementCache const&) = delete;
    ~StatementCache() { finalize_idle(); }

    // The slot of `sql`, made on first use.
    Slot& slot(std::string_view sql);
    // Finalizes every idle statement, so the connection can close; the slots stay.
    void finalize_idle();

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view> {}(text); }
    };

    std::unordered_map<std::string, Slot, TextHash, std::equal_to<>> m_slots;
};
