#include "sftp/transfer_download.h"

#include "error/errno_text.h"
#include "handle/unique_fd.h"
#include "sftp/sftp_session.h"
#include "sftp/transfer_target.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fmt/format.h>
#include <span>
#include <tuple>
#include <unistd.h>

using namespace sftp;

namespace {

using Outcome = TransferSchedule::Outcome;
using JobState = TransferSchedule::JobState;

constexpr std::uint32_t block = BulkWindow::block;

std::string system_text(int error)
{
    return errno_text(error);
}

// A download's file until it is complete: the temporary file beside the destination, renamed over it
// by commit(); discard() or the end of the owner removes it and gives up the reservation.
class PartialFile {
public:
    explicit PartialFile(Target target)
        : m_target(std::move(target))
    {
    }
    PartialFile(PartialFile const&) = delete;
    PartialFile& operator=(PartialFile const&) = delete;
    ~PartialFile() { discard(); }

    // Creates the temporary file; the error number when that fails.
    std::optional<int> create()
    {
        m_temporary = temporary_path(m_target.path);
        m_file = UniqueFd(::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (m_file)
            return std::nullopt;
        int const error = errno;
        m_temporary.clear();
        return error;
    }

    // Writes all of the data at the offset; the error number when that fails.
    std::optional<int> write_at(std::span<std::uint8_t const> data, std::uint64_t offset)
    {
        for (std::size_t written = 0; written < data.size();) {
            auto const count = pwrite(m_file.get(), data.data() + written, data.size() - written,
                static_cast<off_t>(offset + written));
            if (count < 0)
                return errno;
            written += static_cast<std::size_t>(count);
        }
        return std::nullopt;
    }

    std::string const& destination() const { return m_target.path; }

    // Closes the file and renames it over the destination; on failure it is discarded.
    Outcome commit()
    {
        if (m_file.close() != 0) {
            int const error = errno;
            discard();
            return TransferSchedule::failed(system_text(error));
        }
        if (std::rename(m_temporary.c_str(), m_target.path.c_str()) != 0) {
            int const error = errno;
            discard();
            return TransferSchedule::failed(path_error(m_target.path, error));
        }
        m_temporary.clear();
        m_target.reserved = false;
        return {};
    }

    void discard()
    {
        (void)m_file.close();
        if (!m_temporary.empty())
            (void)unlink(std::exchange(m_temporary, {}).c_str());
        if (std::exchange(m_target.reserved, false))
            (void)unlink(m_target.path.c_str());
    }

private:
    Target m_target;
    std::string m_temporary;
    UniqueFd m_file;
};

} // namespace

Task<Outcome> download_file(TransferSchedule& schedule, std::size_t index)
{
    auto& client = schedule.client();
    auto const group = schedule.group();
    auto const& job = schedule.job(index);
    auto const display = schedule.display_name(index);
    auto target = co_await choose_target(schedule, TransferDirection::Download, job, local_exists(job.dst));
    if (!target)
        co_return std::unexpected(std::move(target).error());
    if (!*target) {
        schedule.set_state(index, JobState::Skipped);
        co_return Outcome {};
    }
    PartialFile partial(std::move(**target));
    schedule.set_state(index, JobState::Begun);

    auto handle = SftpClient::expect_handle(co_await client.send_open(job.src, FXF_READ, group));
    if (!handle)
        co_return std::unexpected(sftp_error_text(std::move(handle).error(), valid_utf8(job.src)));
    if (auto const error = partial.create()) {
        (void)client.send_close(*handle);
        co_return TransferSchedule::failed(path_error(partial.destination(), *error));
    }
    auto discard = [&] {
        partial.discard();
        (void)client.send_close(*handle);
    };

    std::deque<std::tuple<std::uint64_t, std::uint32_t, PendingReply>> reads;
    std::uint64_t next = 0;
    bool eof = false;
    bool probing = false;
    // As many reads as the session's window gives this transfer room for, and one in any case: the
    // transfer's other files may hold the window, and a file without a read in flight would end.
    auto room = [&](std::size_t length) { return reads.empty() || client.may_send_bulk(group, length); };
    auto fill = [&] {
        while (!eof) {
            if (next < job.size) {
                auto const length
                    = static_cast<std::uint32_t>(std::min<std::uint64_t>(block, job.size - next));
                if (!room(length))
                    return;
                reads.emplace_back(next, length, client.send_read(*handle, next, length, group));
                schedule.sent_first_block(index);
                next += length;
                continue;
            }
            // Past the expected end one read at a time, which normally just confirms the end.
            if (probing || !room(block))
                return;
            probing = true;
            reads.emplace_back(next, block, client.send_read(*handle, next, block, group));
            schedule.sent_first_block(index);
            next += block;
        }
    };
    fill();
    while (!reads.empty()) {
        auto [offset, length, pending] = std::move(reads.front());
        reads.pop_front();
        auto data = SftpClient::expect_data(co_await pending);
        if (!data) {
            discard();
            co_return TransferSchedule::failed(fmt::format("{}: {}", display, data.error().text));
        }
        if (offset >= job.size)
            probing = false;
        if (data->empty()) {
            eof = true;
            continue;
        }
        if (auto const error = partial.write_at(*data, offset)) {
            discard();
            co_return TransferSchedule::failed(system_text(*error));
        }
        // A short read is asked again for the rest.
        if (data->size() < length) {
            auto const rest_offset = offset + data->size();
            auto const rest = static_cast<std::uint32_t>(length - data->size());
            if (rest_offset >= job.size)
                probing = true;
            reads.emplace_back(rest_offset, rest, client.send_read(*handle, rest_offset, rest, group));
        }
        schedule.add_bytes(data->size());
        if (schedule.cut_short(index)) {
            discard();
            schedule.set_state(index, JobState::Cut);
            co_return Outcome {};
        }
        fill();
    }
    (void)client.send_close(*handle);
    if (auto committed = partial.commit(); !committed)
        co_return committed;
    schedule.set_state(index, JobState::Done);
    co_return Outcome {};
}
