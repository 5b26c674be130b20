#include "store/store.h"

#include "db/statement.h"
#include "handle/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <stdio.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The copy is written under a temporary name beside the target, so that an old target survives a
// failed copy and the rename over it stays on one file system. Removed unless kept.
class TemporaryCopy {
public:
    static Result<TemporaryCopy> create(std::filesystem::path const& target)
    {
        remove_stale_backup_copies(target.parent_path());
        std::string name = (target.parent_path() / ("." + target.filename().native() + ".XXXXXX")).native();
        // mkostemp creates the file 0600 and empty, which VACUUM INTO accepts as its target.
        UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
        if (!fd)
            return std::unexpected(CoreError::io_from_errno(errno));
        // Held until the copy is gone or placed: the lock tells a copy being written from one that a
        // killed backup left. SQLite's own locks are of another kind and never meet it.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            auto const failed = CoreError::io_from_errno(errno);
            ::unlink(name.c_str());
            return std::unexpected(failed);
        }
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
        if (m_keep)
            return;
        ::unlink(m_path.c_str());
        ::unlink((m_path + "-journal").c_str());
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
        return std::unexpected(CoreError::io_from_errno(error.value()));
    return absolute;
}

constexpr unsigned max_fresh_candidates = 1000;

// The name of a temporary copy: "." and a file name of ours, then mkostemp's "." and six characters;
// with "-journal" after that, its SQLite journal. Answers the copy's own name.
std::optional<std::string_view> temporary_copy_of(std::string_view name)
{
    constexpr std::string_view journal = "-journal";
    if (name.ends_with(journal))
        name.remove_suffix(journal.size());
    constexpr std::string_view ending = ".db.";
    constexpr std::size_t random = 6;
    if (!name.starts_with(".vantorel-") || name.size() < 10 + ending.size() + random)
        return std::nullopt;
    if (name.substr(name.size() - random - ending.size(), ending.size()) != ending)
        return std::nullopt;
    return name;
}

void report(std::function<void(std::string_view)> const& reached, std::string_view step)
{
    if (reached)
        reached(step);
}

} // namespace

void remove_stale_backup_copies(std::filesystem::path const& folder)
{
    std::error_code error;
    std::vector<std::string> copies;
    for (auto const& entry : std::filesystem::directory_iterator(folder, error)) {
        auto const name = entry.path().filename().native();
        if (auto const copy = temporary_copy_of(name))
            copies.emplace_back(*copy);
    }
    std::ranges::sort(copies);
    auto const unique = std::ranges::unique(copies);
    copies.erase(unique.begin(), unique.end());
    for (auto const& name : copies) {
        auto const path = folder / name;
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (fd) {
            struct stat info { };
            // Only a file of ours that no backup is writing.
            if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()
                || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
                continue;
            ::unlink(path.c_str());
        } else if (errno != ENOENT) {
            continue;
        }
        // A journal without its copy was left by the same crash.
        ::unlink((path.native() + "-journal").c_str());
    }
}

Result<void> store_backup(
    Store& store, std::filesystem::path const& target, std::function<void(std::string_view)> const& reached)
{
    auto const absolute = TRY(absolute_path(target));
    auto copy = TRY(TemporaryCopy::create(absolute));
    report(reached, "backup-created");
    TRY(vacuum_into(store, copy));
    report(reached, "backup-written");
    return copy.replace(absolute);
}

Result<std::filesystem::path> store_backup_fresh(Store& store,
    std::function<std::filesystem::path(unsigned)> const& candidate,
    std::function<void(std::string_view)> const& reached, BackupPlacing const& placing)
{
    auto const first = TRY(absolute_path(candidate(1)));
    auto copy = TRY(TemporaryCopy::create(first));
    report(reached, "backup-created");
    TRY(vacuum_into(store, copy));
    report(reached, "backup-written");
    for (unsigned n = 1; n <= max_fresh_candidates; ++n) {
        auto const target = n == 1 ? first : TRY(absolute_path(candidate(n)));
        if (placing)
            TRY(placing(copy.path(), target));
        if (TRY(copy.place_new(target)))
            return target;
    }
    return std::unexpected(CoreError::io_from_errno(EEXIST));
}
