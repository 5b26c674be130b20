#include "sftp/transfer_target.h"

#include "sftp/sftp_session.h"
#include "sftp/transfer_schedule.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sftp;

namespace {

Task<bool> remote_exists(TransferSchedule& schedule, std::string path)
{
    auto attrs = co_await schedule.client().stat(std::move(path), schedule.group());
    co_return attrs.has_value();
}

Task<bool> name_taken(TransferSchedule& schedule, TransferDirection direction, std::string path)
{
    if (direction == TransferDirection::Download)
        co_return local_exists(path);
    co_return co_await remote_exists(schedule, std::move(path));
}

// reserve() on the server.
Task<std::expected<bool, CommandError>> reserve_remote(TransferSchedule& schedule, std::string path)
{
    auto& client = schedule.client();
    auto handle = co_await client.open(path, FXF_WRITE | FXF_CREAT | FXF_EXCL, schedule.group());
    if (handle) {
        (void)client.send_close(*handle);
        co_return true;
    }
    // OpenSSH answers an existing name with a plain failure, so the name is looked at again.
    if (co_await remote_exists(schedule, path))
        co_return false;
    co_return std::unexpected(sftp_error_text(std::move(handle).error(), path));
}

// Creates the name exclusively and closes it again: the reservation that a later rename replaces.
// Gives false when the name exists already.
Task<std::expected<bool, CommandError>> reserve(
    TransferSchedule& schedule, TransferDirection direction, std::string path)
{
    if (direction == TransferDirection::Upload)
        co_return co_await reserve_remote(schedule, std::move(path));
    int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
        co_return true;
    }
    int const error = errno;
    if (error == EEXIST)
        co_return false;
    co_return std::unexpected(CommandError::message(path_error(path, error)));
}

} // namespace

bool local_exists(std::string const& path)
{
    struct stat info { };
    return lstat(path.c_str(), &info) == 0;
}

Task<TargetChoice> choose_target(
    TransferSchedule& schedule, TransferDirection direction, TransferJob const& job, bool exists)
{
    auto const policy = schedule.policy();
    if (policy == ConflictPolicy::Overwrite)
        co_return Target { job.dst, false };
    if (exists && policy == ConflictPolicy::Skip)
        co_return std::nullopt;
    for (std::uint32_t n = 0; n <= last_candidate; ++n) {
        auto const candidate = candidate_name(job.dst, n);
        if (n == 0 && exists)
            continue;
        if (n > 0 && n < last_candidate) {
            auto const taken = co_await name_taken(schedule, direction, candidate);
            if (taken)
                continue;
        }
        auto made = co_await reserve(schedule, direction, candidate);
        if (!made)
            co_return std::unexpected(std::move(made).error());
        if (*made)
            co_return Target { candidate, true };
        if (policy == ConflictPolicy::Skip)
            co_return std::nullopt;
    }
    // Every candidate name is taken.
    co_return std::unexpected(CommandError::message(path_error(job.dst, EEXIST)));
}
