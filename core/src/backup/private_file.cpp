#include "backup/backup.h"

#include "handle/unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Copies the rest of `from` into `to`; the errno of the first failure, or 0.
int copy_contents(int from, int to)
{
    char buffer[64 * 1024];
    for (;;) {
        ssize_t const got = ::read(from, buffer, sizeof buffer);
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        for (ssize_t written = 0; written < got;) {
            ssize_t const put = ::write(to, buffer + written, static_cast<std::size_t>(got - written));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            written += put;
        }
    }
}

} // namespace

Result<PrivateFile> PrivateFile::copy_of(
    std::filesystem::path const& source, std::filesystem::path const& target)
{
    // Read-only and never through SQLite, so the chosen file gains no -wal or -shm and stays as it is.
    UniqueFd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!from)
        return std::unexpected(file_error(source, errno));
    struct stat info { };
    if (::fstat(from.get(), &info) != 0)
        return std::unexpected(file_error(source, errno));
    if (S_ISDIR(info.st_mode))
        return std::unexpected(file_error(source, EISDIR));

    UniqueFd to(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!to)
        return std::unexpected(file_error(source, errno));
    PrivateFile file(target);
    if (int const failed = copy_contents(from.get(), to.get()); failed != 0)
        return std::unexpected(file_error(source, failed));
    if (::fsync(to.get()) != 0 || to.close() != 0)
        return std::unexpected(file_error(source, errno));
    return file;
}

PrivateFile::PrivateFile(PrivateFile&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_keep(std::exchange(other.m_keep, true))
{
}

PrivateFile::~PrivateFile()
{
    if (!m_keep)
        ::unlink(m_path.c_str());
}

Result<void> sync_folder(std::filesystem::path const& folder)
{
    std::filesystem::path const path = folder.empty() ? std::filesystem::path(".") : folder;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        return std::unexpected(CoreError::io_from_errno(errno));
    if (::fsync(fd.get()) != 0)
        return std::unexpected(CoreError::io_from_errno(errno));
    return {};
}
