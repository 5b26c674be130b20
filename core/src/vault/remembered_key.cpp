/*
 * Keeps the protected data key in a file and unlocks from it. Writing goes through a temporary
 * file that is synced, closed and then renamed over the target. Unlocking reads the blob, has the
 * protector open it and hands the bytes to the caller's callback, whose error kind decides whether
 * the file survives.
 */
#include "vault/remembered_key.h"

#include "handle/unique_fd.h"
#include "secure/byte_view.h"
#include "vault/vault_constants.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char const* file_name = "vault.dpapi";

CoreError file_error(int error_number)
{
    // Rewraps the errno error as Invalid and keeps only its detail text.
    return CoreError::invalid(CoreError::io_from_errno(error_number).detail());
}

// write may take fewer bytes than offered: if 60 of 100 are taken, the next round offers the
// remaining 40. A result of zero is reported as EIO so the loop cannot spin forever.
Result<void> write_all(int fd, std::span<std::uint8_t const> bytes)
{
    while (!bytes.empty()) {
        ssize_t const written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return std::unexpected(file_error(errno));
        if (written == 0)
            return std::unexpected(file_error(EIO));
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

Result<void> write_file(std::filesystem::path const& temporary, std::span<std::uint8_t const> bytes)
{
    // O_EXCL refuses an existing file, and the mode applies from creation, so the blob is never
    // readable by other users through wider permissions.
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!fd)
        return std::unexpected(file_error(errno));
    TRY(write_all(fd.get(), bytes));
    // The data is synced before the caller renames, so that the new name does not come to point at
    // unwritten content.
    if (::fsync(fd.get()) != 0 || fd.close() != 0)
        return std::unexpected(file_error(errno));
    return {};
}

// An empty file yields an empty vector; none is returned only when opening or reading fails.
std::optional<std::vector<std::uint8_t>> read_file(std::filesystem::path const& file)
{
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    std::vector<std::uint8_t> content;
    std::uint8_t chunk[4096];
    for (;;) {
        ssize_t const got = ::read(fd.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return content;
        content.insert(content.end(), chunk, chunk + got);
    }
}

} // namespace

std::filesystem::path remembered_key_path(std::filesystem::path const& data_dir)
{
    return data_dir / file_name;
}

bool remembered_key_exists(std::filesystem::path const& file)
{
    struct stat status { };
    return ::stat(file.c_str(), &status) == 0;
}

Result<void> remembered_key_write(
    std::filesystem::path const& file, SecretKey const& key, KeyProtector& protector)
{
    auto const blob = TRY(protector.protect(key.bytes(), byte_view(remember_entropy)));
    // The suffix keeps the temporary file in the same directory, as rename cannot cross file
    // systems.
    auto temporary = file;
    temporary += ".tmp";
    // A leftover from an interrupted run would block the exclusive create.
    ::unlink(temporary.c_str());
    if (auto written = write_file(temporary, blob); !written) {
        ::unlink(temporary.c_str());
        return written;
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        // Saved first, because unlink may overwrite errno.
        int const error_number = errno;
        ::unlink(temporary.c_str());
        return std::unexpected(file_error(error_number));
    }
    return {};
}

void remembered_key_delete(std::filesystem::path const& file)
{
    ::unlink(file.c_str());
}

bool remembered_key_unlock(std::filesystem::path const& file, KeyProtector& protector,
    std::function<Result<void>(std::span<std::uint8_t const>)> const& unlock)
{
    auto const blob = read_file(file);
    if (!blob)
        return false;
    auto const key = protector.unprotect(*blob, byte_view(remember_entropy));
    // The outer result is the protector's ability to answer, the inner optional its verdict on the
    // blob. Only the verdict deletes the file.
    if (!key)
        return false;
    if (!*key) {
        remembered_key_delete(file);
        return false;
    }
    auto const unlocked = unlock(**key);
    if (unlocked)
        return true;
    // Other errors, such as a failing store, say nothing about the key, so a later attempt can
    // still use the file.
    if (unlocked.error().kind() == CoreError::Kind::WrongPassword)
        remembered_key_delete(file);
    return false;
}
