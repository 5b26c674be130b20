#include "store/store.h"

#include "db/statement.h"
#include "handle/unique_fd.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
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

private:
    TemporaryCopy(std::string path, UniqueFd fd)
        : m_path(std::move(path))
        , m_fd(std::move(fd))
    {
    }

    std::string m_path;
    UniqueFd m_fd;
    bool m_keep = false;
};

} // namespace

Result<void> store_backup(Store& store, std::filesystem::path const& target)
{
    std::error_code error;
    // Absolute, so that SQLite never reads the name as a URI.
    auto const absolute = std::filesystem::absolute(target, error);
    if (error)
        return std::unexpected(CoreError::io(error.message()));
    auto copy = TRY(TemporaryCopy::create(absolute));
    auto statement = TRY(store.db().prepare("VACUUM INTO ?1"));
    TRY(statement.bind(1, std::string_view(copy.path())));
    TRY(statement.run());
    return copy.replace(absolute);
}
