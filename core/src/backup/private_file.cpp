#include "backup/backup.h"

#include "handle/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <fmt/format.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Which side of a copy failed, with the errno.
struct CopyFailure {
    bool reading;
    int error_number;
};

// Copies `size` bytes of `from` into `to`; a source that ends sooner ends the copy.
std::optional<CopyFailure> copy_contents(int from, int to, std::uint64_t size)
{
    char buffer[64 * 1024];
    for (std::uint64_t left = size; left > 0;) {
        ssize_t const got
            = ::read(from, buffer, static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof buffer)));
        if (got == 0)
            return std::nullopt;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return CopyFailure { true, errno };
        }
        left -= static_cast<std::uint64_t>(got);
        for (ssize_t written = 0; written < got;) {
            ssize_t const put = ::write(to, buffer + written, static_cast<std::size_t>(got - written));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return CopyFailure { false, errno };
            }
            written += put;
        }
    }
    return std::nullopt;
}

} // namespace

Result<PrivateFile> PrivateFile::copy_of(
    std::filesystem::path const& source, std::filesystem::path const& target)
{
    // Read-only and never through SQLite, so the chosen file gains no -wal or -shm and stays as it is.
    // Without blocking, so that opening a pipe returns at once; only a regular file is read after that.
    UniqueFd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!from)
        return std::unexpected(file_error(source, errno));
    struct stat info { };
    if (::fstat(from.get(), &info) != 0)
        return std::unexpected(file_error(source, errno));
    if (S_ISDIR(info.st_mode))
        return std::unexpected(file_error(source, EISDIR));
    if (!S_ISREG(info.st_mode))
        return std::unexpected(CoreError::invalid(fmt::format("{}: Keine reguläre Datei.", source.string())));

    UniqueFd to(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!to)
        return std::unexpected(file_error(target, errno));
    PrivateFile file(target);
    // As large as the file was when it was opened: a file that keeps growing is read once, not for ever.
    if (auto const failed = copy_contents(from.get(), to.get(), static_cast<std::uint64_t>(info.st_size)))
        return std::unexpected(file_error(failed->reading ? source : target, failed->error_number));
    if (::fsync(to.get()) != 0 || to.close() != 0)
        return std::unexpected(file_error(target, errno));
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
