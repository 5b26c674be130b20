/*
 * Picks the name a transferred file ends up under and the temporary name it is written under until
 * then. A copy asks choose_target before it moves data and, if that name turns out taken at
 * placement, next_target, which resumes the numbering from the candidate stored in the Target.
 * Both probe through name_taken, on the local disk for downloads and by a stat request for
 * uploads.
 */
#include "sftp/transfer_target.h"

#include "sftp/path_folder.h"
#include "sftp/sftp_error.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <fmt/format.h>
#include <sodium.h>
#include <sys/stat.h>

using namespace sftp;

namespace {

std::uint64_t unix_seconds()
{
    auto const now = std::chrono::system_clock::now().time_since_epoch();
    auto const seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    // A clock set before 1970 gives a negative count, which the cast would wrap to a huge number.
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

Task<bool> name_taken(TargetChooser chooser, std::string path)
{
    if (chooser.direction == TransferDirection::Download)
        co_return local_exists(path);
    auto attrs = co_await chooser.client.stat(std::move(path), chooser.group);
    // Any failed stat counts as free, not just a missing file; an upload's placement still detects
    // a taken name and moves on.
    co_return attrs.has_value();
}

// The first free candidate from `first` on; the last is taken without a test.
Task<TargetChoice> free_candidate(TargetChooser chooser, TransferJob const& job, std::uint32_t first)
{
    for (auto n = first; n < last_candidate; ++n) {
        auto candidate = candidate_name(job.dst, n);
        auto const taken = co_await name_taken(chooser, candidate);
        if (!taken)
            co_return Target { std::move(candidate), n, false };
    }
    // After candidate 1000 was itself taken, `first` is 1001: the loop is passed over and the job
    // fails with EEXIST.
    if (first <= last_candidate)
        co_return Target { candidate_name(job.dst, last_candidate), last_candidate, false };
    // Every candidate name is taken.
    co_return std::unexpected(CommandError::message(path_error(job.dst, EEXIST)));
}

} // namespace

bool local_exists(std::string const& path)
{
    struct stat info { };
    return lstat(path.c_str(), &info) == 0;
}

Task<TargetChoice> choose_target(TargetChooser chooser, TransferJob const& job, bool exists)
{
    auto const policy = chooser.policy;
    // Tested before `exists`, so `replaces` is true even for a destination that is not there yet.
    if (policy == ConflictPolicy::Overwrite)
        co_return Target { job.dst, 0, true };
    if (!exists)
        co_return Target { job.dst, 0, false };
    if (policy == ConflictPolicy::Skip)
        co_return std::nullopt;
    co_return co_await free_candidate(chooser, job, 1);
}

Task<TargetChoice> next_target(TargetChooser chooser, TransferJob const& job, Target const& taken)
{
    if (chooser.policy != ConflictPolicy::Rename)
        co_return std::nullopt;
    // If candidate 3 was taken, the search goes on at 4, so retries cannot loop over the same
    // names.
    co_return co_await free_candidate(chooser, job, taken.candidate + 1);
}

std::string temporary_path(std::string_view destination)
{
    std::array<unsigned char, 6> random {};
    // Six bytes become twelve hex digits, so the name's length does not depend on the
    // destination's.
    randombytes_buf(random.data(), random.size());
    std::string token;
    for (auto const byte : random)
        token += fmt::format("{:02x}", byte);
    auto const folder = folder_of(destination);
    auto name = fmt::format(".{}.vantorel-part", token);
    if (folder == "/")
        return "/" + name;
    return folder + "/" + name;
}

std::string candidate_name(std::string const& destination, std::uint32_t n)
{
    if (n == 0)
        return destination;
    if (n == last_candidate)
        return numbered_name(destination, std::to_string(unix_seconds()));
    return numbered_name(destination, std::to_string(n));
}

std::string numbered_name(std::string_view path, std::string_view number)
{
    auto const slash = path.rfind('/');
    auto const name_start = slash == std::string_view::npos ? 0 : slash + 1;
    auto const dot = path.rfind('.');
    // The dot must lie past the name's first character: in "a.d/file" it is at 1 and the name
    // starts at 4, giving "a.d/file (2)".
    bool const has_extension = dot != std::string_view::npos && dot > name_start;
    auto const stem = has_extension ? path.substr(0, dot) : path;
    auto const extension = has_extension ? path.substr(dot) : std::string_view {};
    return fmt::format("{} ({}){}", stem, number, extension);
}
