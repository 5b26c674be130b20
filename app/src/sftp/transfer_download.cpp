#include "sftp/transfer_download.h"

#include "error/errno_text.h"
#include "handle/unique_fd.h"
#include "sftp/remote_file.h"
#include "sftp/sftp_error.h"
#include "sftp/transfer_schedule.h"
#include "sftp/transfer_target.h"
#include "text/unicode_text.h"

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

// A download's file until it is complete: the partial file beside the target, recorded in the journal
// as soon as it is made, which carries the data until place() gives it its name. Removed with its owner
// unless placed.
class PartialFile {
public:
    explicit PartialFile(std::string path)
        : m_path(std::move(path))
    {
    }
    PartialFile(PartialFile const&) = delete;
    PartialFile& operator=(PartialFile const&) = delete;
    ~PartialFile()
    {
        if (!m_record)
            return;
        (void)m_file.close();
        (void)unlink(m_path.c_str());
        m_record->clear();
    }

    // Creates and records the file; the error text when either fails. A kill between the two leaves the
    // empty file without a record.
    std::optional<std::string> create(PartialJournal const& journal, std::string const& destination)
    {
        m_file = UniqueFd(::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!m_file)
            return path_error(destination, errno, m_path);
        auto record = journal.record_local(m_path, m_file.get());
        if (!record) {
            m_file.reset();
            (void)unlink(m_path.c_str());
            return std::move(record).error();
        }
        m_record = std::move(*record);
        return std::nullopt;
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

    // Closes the file once it is complete; the error number when that fails.
    std::optional<int> finish()
    {
        if (m_file.close() != 0)
            return errno;
        return std::nullopt;
    }

    // Gives the finished file the target's name: over what is there only when the target replaces, else
    // while the name is free. False when it is taken; the error number when the rename fails.
    std::expected<bool, int> place(Target const& target)
    {
        if (target.replaces ? std::rename(m_path.c_str(), target.path.c_str()) != 0
                            : !rename_new(target.path))
            return errno == EEXIST ? std::expected<bool, int>(false) : std::unexpected(errno);
        std::exchange(m_record, std::nullopt)->clear();
        return true;
    }

private:
    bool rename_new(std::string const& target)
    {
        if (::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // A file system without RENAME_NOREPLACE: a hard link never replaces either.
        if (::link(m_path.c_str(), target.c_str()) != 0)
            return false;
        (void)unlink(m_path.c_str());
        return true;
    }

    std::string m_path;
    UniqueFd m_file;
    // Set while the file exists under m_path.
    std::optional<PartialRecord> m_record;
};

// One download's reads in flight, from the start of the remote file to its end, as many as the
// session's window gives this transfer room for.
class DownloadReads {
public:
    struct Read {
        std::uint64_t offset;
        std::uint32_t length;
        PendingReply reply;
    };

    DownloadReads(TransferSchedule& schedule, std::size_t index, RemoteFile const& file)
        : m_schedule(schedule)
        , m_client(schedule.client())
        , m_group(schedule.group())
        , m_index(index)
        , m_file(file)
        , m_size(schedule.job(index).size)
    {
    }

    bool empty() const { return m_reads.empty(); }

    // Asks for the blocks up to the expected size while there is room, then past it one at a time,
    // which normally just confirms the end.
    void fill()
    {
        while (!m_end) {
            if (m_next < m_size) {
                auto const length
                    = static_cast<std::uint32_t>(std::min<std::uint64_t>(block, m_size - m_next));
                if (!room(length))
                    return;
                ask(m_next, length);
                m_next += length;
                continue;
            }
            if (m_probing || !room(block))
                return;
            m_probing = true;
            ask(m_next, block);
            m_next += block;
        }
    }

    Read take_oldest()
    {
        auto read = std::move(m_reads.front());
        m_reads.pop_front();
        return read;
    }

    // The server answered `read` with `received` bytes: none is the file's end, fewer than asked for
    // are asked again for the rest.
    void answered(Read const& read, std::size_t received)
    {
        if (read.offset >= m_size)
            m_probing = false;
        if (received == 0) {
            m_end = true;
            return;
        }
        if (received >= read.length)
            return;
        auto const rest_offset = read.offset + received;
        if (rest_offset >= m_size)
            m_probing = true;
        ask(rest_offset, static_cast<std::uint32_t>(read.length - received));
    }

private:
    // One read in any case: the transfer's other files may hold the window, and a file without a read
    // in flight would end.
    bool room(std::size_t length) const { return m_reads.empty() || m_client.may_send_bulk(m_group, length); }

    void ask(std::uint64_t offset, std::uint32_t length)
    {
        m_reads.push_back({ offset, length, m_client.send_read(m_file.handle(), offset, length, m_group) });
        m_schedule.sent_first_block(m_index);
    }

    TransferSchedule& m_schedule;
    SftpClient& m_client;
    RequestGroup m_group;
    std::size_t m_index;
    RemoteFile const& m_file;
    std::uint64_t m_size;
    std::deque<Read> m_reads;
    std::uint64_t m_next = 0;
    bool m_end = false;
    // A read past the expected size is in flight.
    bool m_probing = false;
};

// Reads the remote file into the partial file from the start to its end. Success also when the job
// was cut short.
Task<Outcome> read_into(TransferSchedule& schedule, std::size_t index, RemoteFile const& file,
    PartialFile& partial, std::string const& display)
{
    DownloadReads reads(schedule, index, file);
    reads.fill();
    while (!reads.empty()) {
        auto read = reads.take_oldest();
        auto data = SftpClient::expect_data(co_await read.reply);
        if (schedule.cut_short(index))
            co_return Outcome {};
        if (!data)
            co_return TransferSchedule::failed(fmt::format("{}: {}", display, data.error().text));
        if (data->empty()) {
            reads.answered(read, 0);
            continue;
        }
        if (auto const error = partial.write_at(*data, read.offset))
            co_return TransferSchedule::failed(system_text(*error));
        reads.answered(read, data->size());
        schedule.add_bytes(data->size());
        if (schedule.cut_short(index))
            co_return Outcome {};
        reads.fill();
    }
    co_return Outcome {};
}

} // namespace

Task<Outcome> download_file(TransferSchedule& schedule, std::size_t index)
{
    auto& client = schedule.client();
    auto const& job = schedule.job(index);
    auto const display = schedule.display_name(index);
    TargetChooser const chooser { schedule.client(), schedule.group(), TransferDirection::Download,
        schedule.policy() };
    auto target = co_await choose_target(chooser, job, local_exists(job.dst));
    if (!target)
        co_return std::unexpected(std::move(target).error());
    if (!*target) {
        schedule.set_state(index, JobState::Skipped);
        co_return Outcome {};
    }
    schedule.set_state(index, JobState::Begun);

    auto file = co_await RemoteFile::open(client, job.src, FXF_READ, schedule.group());
    if (!file)
        co_return std::unexpected(sftp_error_text(std::move(file).error(), valid_utf8(job.src)));
    PartialFile partial(temporary_path(job.dst));
    if (auto const error = partial.create(schedule.journal(), (**target).path))
        co_return TransferSchedule::failed(*error);
    if (auto read = co_await read_into(schedule, index, *file, partial, display); !read)
        co_return read;
    if (schedule.cut_short(index)) {
        schedule.set_state(index, JobState::Cut);
        co_return Outcome {};
    }
    (void)file->close();
    if (auto const error = partial.finish())
        co_return TransferSchedule::failed(system_text(*error));
    for (;;) {
        auto placed = partial.place(**target);
        if (!placed)
            co_return TransferSchedule::failed(path_error((**target).path, placed.error()));
        if (*placed)
            break;
        // The name was taken while the file was copied.
        target = co_await next_target(chooser, job, **target);
        if (!target)
            co_return std::unexpected(std::move(target).error());
        if (!*target)
            break;
    }
    schedule.set_state(index, JobState::Done);
    co_return Outcome {};
}
