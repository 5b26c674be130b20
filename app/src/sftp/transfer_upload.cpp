#include "sftp/transfer_upload.h"

#include "error/errno_text.h"
#include "handle/unique_fd.h"
#include "sftp/remote_file.h"
#include "sftp/sftp_error.h"
#include "sftp/transfer_schedule.h"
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

// An upload's file on the server until it is complete: the partial file beside the target, recorded in
// the journal before its open is sent, which carries the data until place() gives it its name.
// discard() removes what it still holds.
class RemotePartialFile {
public:
    explicit RemotePartialFile(TransferSchedule& schedule)
        : m_schedule(schedule)
        , m_client(schedule.client())
    {
    }
    RemotePartialFile(RemotePartialFile const&) = delete;
    RemotePartialFile& operator=(RemotePartialFile const&) = delete;

    // Records the file and sends its exclusive open; opened() awaits it. The error text when the record
    // cannot be written.
    std::optional<std::string> open(std::string partial)
    {
        auto record = m_schedule.journal().record_remote(m_schedule.server(), partial);
        if (!record)
            return std::move(record).error();
        m_record = std::move(*record);
        m_path = std::move(partial);
        m_opening = m_client.send_open(m_path, FXF_WRITE | FXF_CREAT | FXF_EXCL, m_schedule.group());
        return std::nullopt;
    }
    bool open_sent() const { return !m_path.empty(); }

    // The file's handle. Once it is open, or its open was cut short by the cancel (the server may still
    // create it when it answers), the file is this owner's to remove.
    Task<SftpResult<std::string_view>> opened()
    {
        auto file = co_await RemoteFile::opened(m_client, *std::exchange(m_opening, {}));
        m_created = file || m_client.group_cancelled(m_schedule.group());
        if (!file)
            co_return std::unexpected(std::move(file).error());
        m_file.emplace(std::move(*file));
        co_return m_file->handle();
    }

    // Closes the file and gives it the target's name: a target that replaces is renamed over (the
    // rename without the POSIX extension needs it removed first), any other only while the name is
    // free. False when the name is taken. The close and the rename are sent before either answer is
    // read, and outside the group: once the rename is sent the file is committed, and a cancel must not
    // report a file as left alone that the server then replaces. On failure the file is still held,
    // unless its rename failed after the old file may have gone: the file is then the only copy of
    // either content, stays where it is and is named in the error.
    Task<std::expected<bool, CommandError>> place(Target const& target)
    {
        std::optional<PendingReply> closing;
        if (m_file)
            closing = std::exchange(m_file, std::nullopt)->close();
        bool const posix = target.replaces && m_client.offers("posix-rename@openssh.com");
        std::optional<PendingReply> removing;
        if (target.replaces && !posix)
            removing = m_client.send_path(FXP_REMOVE, target.path);
        auto renaming = m_client.send_rename(m_path, target.path, posix);
        SftpResult<void> closed;
        if (closing)
            closed = SftpClient::expect_status(co_await *closing);
        SftpResult<void> removed;
        if (removing)
            removed = SftpClient::expect_status(co_await *removing);
        auto renamed = SftpClient::expect_status(co_await renaming);
        // A file whose close failed is not known to hold the content, and goes as before.
        if (!closed)
            co_return std::unexpected(CommandError::message(closed.error().text));
        bool const old_may_be_gone
            = removing && (removed || !removed.error().status || removed.error().is_status(FX_NO_SUCH_FILE));
        if (!renamed && old_may_be_gone)
            co_return std::unexpected(keep(sftp_error_text(std::move(renamed).error(), target.path)));
        if (!renamed) {
            // A plain rename refuses a name that exists; servers answer that with a plain failure.
            if (!target.replaces) {
                auto const taken = co_await m_client.stat(target.path, m_schedule.group());
                if (taken)
                    co_return false;
            }
            co_return std::unexpected(sftp_error_text(std::move(renamed).error(), target.path));
        }
        m_created = false;
        std::exchange(m_record, std::nullopt)->clear();
        co_return true;
    }

    // Closes the handle and removes the file, awaited, so the transfer ends after them. After a cancel
    // the removal is sent outside the group and not awaited, so a frozen server does not hold the
    // cancel; the session clears the record once it is answered, and a close waits for that. So also
    // when the cancel's flag is seen before the cancel has reached the group's requests, which would
    // fail the removal's wait and leave it unanswered for the close.
    Task<void> discard()
    {
        if (m_opening)
            (void)co_await opened();
        m_file.reset();
        if (!m_record)
            co_return;
        auto record = std::move(*std::exchange(m_record, std::nullopt));
        if (!std::exchange(m_created, false)) {
            record.clear();
            co_return;
        }
        bool const cut = m_schedule.cancelled() || m_client.group_cancelled(m_schedule.group());
        auto removal = m_client.send_path(FXP_REMOVE, m_path, cut ? 0 : m_schedule.group());
        if (cut) {
            m_schedule.settle_removal(std::move(removal), std::move(record));
            co_return;
        }
        auto const answered = co_await removal;
        if (answered)
            record.clear();
    }

private:
    // Leaves the file as it is, with no record that would remove it later.
    CommandError keep(CommandError const& failure)
    {
        m_created = false;
        std::exchange(m_record, std::nullopt)->clear();
        return CommandError::message(fmt::format("{}; die übertragene Datei liegt noch unter {}",
            command_error_text(failure), valid_utf8(m_path)));
    }

    TransferSchedule& m_schedule;
    SftpClient& m_client;
    std::string m_path;
    std::optional<PartialRecord> m_record;
    std::optional<PendingReply> m_opening;
    std::optional<RemoteFile> m_file;
    // The file may exist on the server.
    bool m_created = false;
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

// One upload's writes in flight, each with its byte count, which counts once the server has answered
// it, and the first failure's text.
class UploadWrites {
public:
    UploadWrites(
        TransferSchedule& schedule, std::size_t index, std::string_view handle, std::string const& display)
        : m_schedule(schedule)
        , m_client(schedule.client())
        , m_group(schedule.group())
        , m_index(index)
        , m_handle(handle)
        , m_display(display)
    {
    }

    std::optional<std::string> const& failure() const { return m_failure; }
    void fail(std::string text)
    {
        if (!m_failure)
            m_failure = std::move(text);
    }

    void send(std::uint64_t offset, std::span<std::uint8_t const> data)
    {
        m_writes.emplace_back(data.size(), m_client.send_write(m_handle, offset, data, m_group));
        m_schedule.sent_first_block(m_index);
    }

    // Writes wait for room in the session's window; the file always has one in flight.
    Task<void> make_room()
    {
        while (!m_writes.empty() && !m_failure && !m_client.may_send_bulk(m_group, block))
            co_await await_oldest();
    }

    // A file cut short goes without waiting for its writes, so its removal need not wait behind them.
    Task<void> drain()
    {
        while (!m_writes.empty() && !m_schedule.cut_short(m_index))
            co_await await_oldest();
    }

private:
    Task<void> await_oldest()
    {
        auto [count, pending] = std::move(m_writes.front());
        m_writes.pop_front();
        auto written = SftpClient::expect_status(co_await pending);
        if (written)
            m_schedule.add_bytes(count);
        else
            fail(fmt::format("{}: {}", m_display, written.error().text));
    }

    TransferSchedule& m_schedule;
    SftpClient& m_client;
    RequestGroup m_group;
    std::size_t m_index;
    std::string_view m_handle;
    std::string const& m_display;
    std::deque<std::pair<std::size_t, PendingReply>> m_writes;
    std::optional<std::string> m_failure;
};

TargetChooser upload_chooser(TransferSchedule& schedule)
{
    return { schedule.client(), schedule.group(), TransferDirection::Upload, schedule.policy() };
}

// The job's target once the server has said whether the destination exists; none when the job is
// skipped or cut short, whose state is set then. For "overwrite" the partial file is opened with the
// existence test: it is no destination, which only the rename at the end replaces.
Task<TargetChoice> upload_target(TransferSchedule& schedule, std::size_t index, RemotePartialFile& partial)
{
    auto const& job = schedule.job(index);
    auto stat = schedule.client().send_path(FXP_STAT, job.dst, schedule.group());
    if (schedule.policy() == ConflictPolicy::Overwrite) {
        if (auto const error = partial.open(temporary_path(job.dst)))
            co_return std::unexpected(CommandError::message(*error));
    }
    bool const exists = SftpClient::expect_attrs(co_await stat).has_value();
    if (schedule.cut_short(index)) {
        schedule.set_state(index, JobState::Cut);
        co_return std::nullopt;
    }
    auto target = co_await choose_target(upload_chooser(schedule), job, exists);
    if (target && !*target)
        schedule.set_state(index, JobState::Skipped);
    co_return target;
}

// Sends the source's blocks to the open file as the window gives room; the failure's text, none when
// the file is written or the job cut short.
Task<std::optional<std::string>> write_file(TransferSchedule& schedule, std::size_t index, int source,
    std::string_view handle, std::string const& display)
{
    UploadWrites writes(schedule, index, handle, display);
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> buffer(block);
    while (!writes.failure() && !schedule.cut_short(index)) {
        co_await writes.make_room();
        if (writes.failure() || schedule.cut_short(index))
            break;
        auto const count = read(source, buffer.data(), buffer.size());
        if (count < 0) {
            writes.fail(errno_text(errno));
            break;
        }
        if (count == 0)
            break;
        writes.send(offset, std::span<std::uint8_t const>(buffer.data(), static_cast<std::size_t>(count)));
        offset += static_cast<std::uint64_t>(count);
    }
    co_await writes.drain();
    co_return writes.failure();
}

// Gives the written file its target's name, or the next one when the name was taken while the file
// was copied.
Task<Outcome> place_file(
    TransferSchedule& schedule, std::size_t index, RemotePartialFile& partial, Target target)
{
    for (;;) {
        auto placed = co_await partial.place(target);
        if (!placed)
            co_return std::unexpected(std::move(placed).error());
        if (*placed)
            break;
        auto next = co_await next_target(upload_chooser(schedule), schedule.job(index), target);
        if (!next)
            co_return std::unexpected(std::move(next).error());
        if (!*next)
            break;
        target = std::move(**next);
    }
    schedule.set_state(index, JobState::Done);
    co_return Outcome {};
}

// Everything the file leaves on the server until it has its target's name is held by `partial`.
Task<Outcome> upload_into(TransferSchedule& schedule, std::size_t index, RemotePartialFile& partial)
{
    auto const& job = schedule.job(index);
    auto target = co_await upload_target(schedule, index, partial);
    if (!target)
        co_return std::unexpected(std::move(target).error());
    if (!*target)
        co_return Outcome {};
    schedule.set_state(index, JobState::Begun);

    auto source = open_source(job.src);
    if (!source)
        co_return TransferSchedule::failed(std::move(source).error());
    if (!partial.open_sent()) {
        if (auto const error = partial.open(temporary_path(job.dst)))
            co_return TransferSchedule::failed(*error);
    }
    auto handle = co_await partial.opened();
    if (!handle)
        co_return std::unexpected(sftp_error_text(std::move(handle).error(), (**target).path));
    auto const display = schedule.display_name(index);
    auto const failure = co_await write_file(schedule, index, source->get(), *handle, display);
    if (schedule.cut_short(index)) {
        schedule.set_state(index, JobState::Cut);
        co_return Outcome {};
    }
    if (failure)
        co_return TransferSchedule::failed(*failure);
    auto placed = co_await place_file(schedule, index, partial, std::move(**target));
    co_return placed;
}

} // namespace

Task<Outcome> upload_file(TransferSchedule& schedule, std::size_t index)
{
    RemotePartialFile partial(schedule);
    auto outcome = co_await upload_into(schedule, index, partial);
    co_await partial.discard();
    co_return outcome;
}
