#include "store/store.h"

#include "db/statement.h"
#include "handle/unique_fd.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace {

// The copy is written under a temporary name beside the target, so that an old target survives a
// failed copy and the rename over it stays on one file system. Removed unless kept.
class TemporaryCopy {
public:
    static Result<TemporaryCopy> create(std::filesystem::path const& target)
    {
        std::string name = (target.parent_path() / ("." + target.filename().native() + ".XXXXXX")).native();
        // mkostemp creates the file 0600 and empty, which VACUUM INTO accepts as its target.
        UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
        if (!fd)
            return std::unexpected(CoreError::io_from_errno(errno));
        return TemporaryCopy(std::move(name), std::move(fd));
    }

    TemporaryCopy(TemporaryCopy&& other) noexcept
        : m_path(std::move(other.m_path))
        , m_fd(std::move(other.m_fd))
        , m_keep(std::exchange(other.m_keep, true))
    {
    }
    TemporaryCopy(TemporaryCopy const&) = delete;
    TemporaryCopy& operator=(TemporaryCopy const&) = delete;
    TemporaryCopy& operator=(TemporaryCopy&&) = delete;

    ~TemporaryCopy()
    {
        if (!m_keep)
            ::unlink(m_path.c_str());
    }

    std::string const& path() const { return m_path; }

    // Flushes the finished copy and moves it over the target.
    Result<void> replace(std::filesystem::path const& target)
    {
        if (::fsync(m_fd.get()) != 0)
            return std::unexpected(CoreError::io_from_errno(errno));
        if (::rename(m_path.c_str(), target.c_str()) != 0)
            return std::unexpected(CoreError::io_from_errno(errno));
        m_keep = true;
        return {};
    }

    // Flushes the finished copy and moves it to `target` only while nothing is there. False when a
    // file of that name exists; the copy then stays for the next name.
    Result<bool> place_new(std::filesystem::path const& target)
    {
        if (!m_flushed) {
            if (::fsync(m_fd.get()) != 0)
                return std::unexpected(CoreError::io_from_errno(errno));
            m_flushed = true;
        }
        if (::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            m_keep = true;
            return true;
        }
        if (errno == EEXIST)
            return false;
        if (errno != EINVAL && errno != ENOSYS)
            return std::unexpected(CoreError::io_from_errno(errno));
        // A file system without RENAME_NOREPLACE: a hard link never replaces either.
        if (::link(m_path.c_str(), target.c_str()) != 0) {
            if (errno == EEXIST)
                return false;
            return std::unexpected(CoreError::io_from_errno(errno));
        }
        return true;
    }

private:
    TemporaryCopy(std::string path, UniqueFd fd)
        : m_path(std::move(path))
        , m_fd(std::move(fd))
    {
    }

    std::string m_path;
    UniqueFd m_fd;
    bool m_keep = false;
    bool m_flushed = false;
};

// Writes the whole database into the temporary copy.
Result<void> vacuum_into(Store& store, TemporaryCopy const& copy)
{
    auto statement = TRY(store.db().prepare("VACUUM INTO ?1"));
    TRY(statement.bind(1, std::string_view(copy.path())));
    return statement.run();
}

Result<std::filesystem::path> absolute_path(std::filesystem::path const& path)
{
    std::error_code error;
    // Absolute, so that SQLite never reads the name as a URI.
    auto absolute = std::filesystem::absolute(path, error);
    if (error)
        return std::unexpected(CoreError::io(error.message()));
    return absolute;
}

constexpr unsigned max_fresh_candidates = 1000;

} // namespace

Result<void> store_backup(Store& store, std::filesystem::path const& target)
{
    auto const absolute = TRY(absolute_path(target));
    auto copy = TRY(TemporaryCopy::create(absolute));
    TRY(vacuum_into(store, copy));
    return copy.replace(absolute);
}

Result<std::filesystem::path> store_backup_fresh(
    Store& store, std::function<std::filesystem::path(unsigned)> const& candidate)
{
    auto const first = TRY(absolute_path(candidate(1)));
    auto copy = TRY(TemporaryCopy::create(first));
    TRY(vacuum_into(store, copy));
    for (unsigned n = 1; n <= max_fresh_candidates; ++n) {
        auto const target = n == 1 ? first : TRY(absolute_path(candidate(n)));
        if (TRY(copy.place_new(target)))
            return target;
    }
    return std::unexpected(CoreError::io_from_errno(EEXIST));
}
