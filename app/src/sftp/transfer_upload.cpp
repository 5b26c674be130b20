#include "sftp/transfer_upload.h"

#include "error/errno_text.h"
#include "handle/unique_fd.h"
#include "sftp/sftp_session.h"
#include "sftp/transfer_target.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fmt/format.h>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

using namespace sftp;

namespace {

using Outcome = TransferSchedule::Outcome;
using JobState = TransferSchedule::JobState;

constexpr std::uint32_t block = BulkWindow::block;

// An upload's file on the server until it is complete: the temporary file beside the target, and the
// reservation of the target's name that "skip" and "rename" made. commit() makes the file its
// target; discard() closes and removes what it still holds.
class RemotePartialFile {
public:
    RemotePartialFile(SftpClient& client, RequestGroup group)
        : m_client(client)
        , m_group(group)
    {
    }
    RemotePartialFile(RemotePartialFile const&) = delete;
    RemotePartialFile& operator=(RemotePartialFile const&) = delete;

    void hold_reservation(std::string path) { m_reservation = std::move(path); }

    // Sends the exclusive open of the temporary file; opened() awaits it.
    void open(std::string temporary)
    {
        m_temporary = std::move(temporary);
        m_opening = m_client.send_open(m_temporary, FXF_WRITE | FXF_CREAT | FXF_EXCL, m_group);
    }
    bool open_sent() const { return !m_temporary.empty(); }

    // The temporary file's handle. Once it is open, or its open was cut short by the cancel (the server
    // may still create it when it answers), the file is this owner's to remove.
    Task<SftpResult<std::string>> opened()
    {
        auto handle = SftpClient::expect_handle(co_await *std::exchange(m_opening, {}));
        if (handle)
            m_handle = *handle;
        m_created = handle || m_client.group_cancelled(m_group);
        co_return handle;
    }

    // Closes the file and renames it over the destination, which `replaces` says exists (the rename
    // without the POSIX extension needs it removed first). The close and the rename are sent before
    // either answer is read, and outside the group: once the rename is sent the file is committed, and
    // a cancel must not report a file as left alone that the server then replaces. On failure the file
    // is still held.
    Task<Outcome> commit(std::string const& destination, bool replaces)
    {
        auto closing = m_client.send_close(*std::exchange(m_handle, {}));
        bool const posix = m_client.offers("posix-rename@openssh.com");
        std::optional<PendingReply> removing;
        if (!posix && replaces)
            removing = m_client.send_path(FXP_REMOVE, destination);
        auto renaming = m_client.send_rename(m_temporary, destination, posix);
        auto closed = SftpClient::expect_status(co_await closing);
        if (removing)
            (void)co_await *removing;
        auto renamed = SftpClient::expect_status(co_await renaming);
        if (!closed)
            co_return TransferSchedule::failed(closed.error().text);
        if (!renamed)
            co_return std::unexpected(sftp_error_text(std::move(renamed).error(), destination));
        m_created = false;
        m_reservation.reset();
        co_return Outcome {};
    }

    // Closes the handle and removes the temporary file, then the reservation: sent in one go and
    // awaited, so the transfer ends after them. After a cancel they are sent outside the group and not
    // awaited, so a frozen server does not hold the cancel; they still reach the server in order.
    Task<void> discard()
    {
        if (m_opening)
            (void)co_await opened();
        bool const cut = m_client.group_cancelled(m_group);
        auto const group = cut ? 0 : m_group;
        std::vector<PendingReply> sent;
        if (m_handle)
            sent.push_back(m_client.send_close(*std::exchange(m_handle, {}), group));
        if (std::exchange(m_created, false))
            sent.push_back(m_client.send_path(FXP_REMOVE, m_temporary, group));
        if (m_reservation)
            sent.push_back(m_client.send_path(FXP_REMOVE, *std::exchange(m_reservation, {}), group));
        if (cut)
            co_return;
        for (auto& reply : sent)
            (void)co_await reply;
    }

private:
    SftpClient& m_client;
    RequestGroup m_group;
    std::string m_temporary;
    std::optional<PendingReply> m_opening;
    std::optional<std::string> m_handle;
    // The temporary file may exist on the server.
    bool m_created = false;
    std::optional<std::string> m_reservation;
};

// The local source, opened without waiting: a pipe put where the file was would block the session's
// thread. The error text when it cannot be read as a regular file.
std::expected<UniqueFd, std::string> open_source(std::string const& path)
{
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info { };
    if (!file || fstat(file.get(), &info) != 0)
        return std::unexpected(path_error(path, errno));
    if (!S_ISREG(info.st_mode))
        return std::unexpected(not_regular_text(path));
    return file;
}

// Everything the file leaves on the server until it replaces its target is held by `partial`.
Task<Outcome> upload_into(TransferSchedule& schedule, std::size_t index, RemotePartialFile& partial)
{
    auto& client = schedule.client();
    auto const group = schedule.group();
    auto const& job = schedule.job(index);
    auto const display = schedule.display_name(index);
    // For "overwrite" the temporary file is opened with the existence test: it is no destination,
    // which only the rename at the end replaces.
    auto stat = client.send_path(FXP_STAT, job.dst, group);
    if (schedule.policy() == ConflictPolicy::Overwrite)
        partial.open(temporary_path(job.dst));
    bool const exists = SftpClient::expect_attrs(co_await stat).has_value();
    if (schedule.cut_short(index)) {
        schedule.set_state(index, JobState::Cut);
        co_return Outcome {};
    }
    auto target = co_await choose_target(schedule, TransferDirection::Upload, job, exists);
    if (!target)
        co_return std::unexpected(std::move(target).error());
    if (!*target) {
        schedule.set_state(index, JobState::Skipped);
        co_return Outcome {};
    }
    auto const destination = (**target).path;
    bool const reserved = (**target).reserved;
    if (reserved)
        partial.hold_reservation(destination);
    schedule.set_state(index, JobState::Begun);

    auto file = open_source(job.src);
    if (!file)
        co_return TransferSchedule::failed(std::move(file).error());
    // Only "overwrite" opens it at the start, and there the destination is the job's own.
    if (!partial.open_sent())
        partial.open(temporary_path(destination));
    auto handle = co_await partial.opened();
    if (!handle)
        co_return std::unexpected(sftp_error_text(std::move(handle).error(), destination));

    // Each write with its byte count, which counts once the server has answered it.
    std::deque<std::pair<std::size_t, PendingReply>> writes;
    std::optional<std::string> failure;
    auto await_write = [&]() -> Task<void> {
        auto [count, pending] = std::move(writes.front());
        writes.pop_front();
        auto written = SftpClient::expect_status(co_await pending);
        if (written)
            schedule.add_bytes(count);
        else if (!failure)
            failure = fmt::format("{}: {}", display, written.error().text);
    };
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> buffer(block);
    bool stop = false;
    while (!failure) {
        // Writes wait for room in the session's window; the file always has one in flight.
        while (!writes.empty() && !failure && !client.may_send_bulk(group, block))
            co_await await_write();
        if (failure)
            break;
        auto const count = read(file->get(), buffer.data(), buffer.size());
        if (count < 0) {
            failure = errno_text(errno);
            break;
        }
        if (count == 0)
            break;
        writes.emplace_back(static_cast<std::size_t>(count),
            client.send_write(*handle, offset,
                std::span<std::uint8_t const>(buffer.data(), static_cast<std::size_t>(count)), group));
        schedule.sent_first_block(index);
        offset += static_cast<std::uint64_t>(count);
        if (schedule.cut_short(index)) {
            stop = true;
            break;
        }
    }
    while (!writes.empty())
        co_await await_write();
    if (stop) {
        schedule.set_state(index, JobState::Cut);
        co_return Outcome {};
    }
    if (failure)
        co_return TransferSchedule::failed(*failure);
    if (auto committed = co_await partial.commit(destination, exists || reserved); !committed)
        co_return committed;
    schedule.set_state(index, JobState::Done);
    co_return Outcome {};
}

} // namespace

Task<Outcome> upload_file(TransferSchedule& schedule, std::size_t index)
{
    RemotePartialFile partial(schedule.client(), schedule.group());
    auto outcome = co_await upload_into(schedule, index, partial);
    co_await partial.discard();
    co_return outcome;
}
