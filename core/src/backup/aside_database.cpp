/*
 * Moves a database and its companion files to other names by rename, and later returns them or
 * deletes them. set_aside makes the object that remembers which names moved. put_back and discard
 * go by those marks and set m_done, which keeps the destructor from putting back again.
 */
#include "backup/backup.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr std::array<std::string_view, 3> endings = { "", "-wal", "-shm" };

// Extends the file name itself, where the / operator would add a path component: a.db becomes
// a.db-wal.
std::filesystem::path with_ending(std::filesystem::path const& path, std::string_view ending)
{
    std::filesystem::path result = path;
    result += std::string(ending);
    return result;
}

} // namespace

Result<AsideDatabase> AsideDatabase::set_aside(
    std::filesystem::path const& live, std::filesystem::path const& aside)
{
    std::vector<Name> names;
    for (auto const ending : endings)
        names.push_back({ with_ending(live, ending), with_ending(aside, ending) });
    AsideDatabase set(std::move(names));
    for (auto& name : set.m_names) {
        if (::rename(name.live.c_str(), name.aside.c_str()) == 0) {
            name.moved = true;
            continue;
        }
        // A name without a file is no failure; its moved mark stays false.
        if (errno == ENOENT)
            continue;
        // The destructor puts back what was moved.
        return std::unexpected(CoreError::io_from_errno(errno));
    }
    return set;
}

// The source is marked done, so its destructor touches no file.
AsideDatabase::AsideDatabase(AsideDatabase&& other) noexcept
    : m_names(std::move(other.m_names))
    , m_done(std::exchange(other.m_done, true))
{
}

AsideDatabase::~AsideDatabase()
{
    if (!m_done)
        static_cast<void>(put_back());
}

Result<void> AsideDatabase::put_back()
{
    // Set before the work, so the destructor does not try again after a failure.
    m_done = true;
    std::optional<CoreError> failure;
    for (auto& name : m_names) {
        if (!name.moved) {
            if (::unlink(name.live.c_str()) != 0 && errno != ENOENT && !failure)
                failure = CoreError::io_from_errno(errno);
            continue;
        }
        // A failure does not stop the remaining names; the first error is the one returned.
        if (::rename(name.aside.c_str(), name.live.c_str()) != 0) {
            if (!failure)
                failure = CoreError::io_from_errno(errno);
            continue;
        }
        name.moved = false;
    }
    if (failure)
        return std::unexpected(*failure);
    return {};
}

void AsideDatabase::discard()
{
    m_done = true;
    for (auto& name : m_names) {
        if (name.moved)
            ::unlink(name.aside.c_str());
        name.moved = false;
    }
}
