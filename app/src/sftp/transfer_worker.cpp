#include "sftp/transfer_worker.h"

#include "handle/unique_fd.h"
#include "sftp/sftp_remote_ops.h"
#include "sftp/transfer_plan.h"
#include "text/unicode_text.h"

#include <cerrno>
#include <coroutine>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sftp;

namespace {

using Outcome = std::expected<void, CommandError>;

constexpr std::uint32_t block = BulkWindow::block;
// Files of one transfer open at once; the session's window bounds their bytes. Small files thus travel
// many to a round trip, while one large file takes the whole window as before.
constexpr std::size_t max_open_files = 64;

Outcome fail(std::string text)
{
    return std::unexpected(CommandError::message(std::move(text)));
}

std::string system_text(int error)
{
    return std::strerror(error);
}

bool local_exists(std::string const& path)
{
    struct stat info { };
    return lstat(path.c_str(), &info) == 0;
}

enum class Stop { None, Cancel, Closed };

// What an upload sends at its start, before awaiting either: the existence test of its destination,
// and for "overwrite" the open of its temporary file (path and reply).
struct Ahead {
    PendingReply reply;
    std::optional<std::pair<std::string, PendingReply>> temporary;
};

// Where a file is copied to, and whether the copy made that name: the reservation that "skip" and
// "rename" hold until the finished file replaces it, and that a failure or cancel gives up.
struct Target {
    std::string path;
    bool reserved = false;
};

using TargetChoice = std::expected<std::optional<Target>, CommandError>;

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

    int fd() const { return m_file.get(); }
    std::string const& destination() const { return m_target.path; }

    // Closes the file and renames it over the destination; on failure it is discarded.
    Outcome commit()
    {
        if (m_file.close() != 0) {
            int const error = errno;
            discard();
            return fail(system_text(error));
        }
        if (std::rename(m_temporary.c_str(), m_target.path.c_str()) != 0) {
            int const error = errno;
            discard();
            return fail(path_error(m_target.path, error));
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

class Worker {
public:
    Worker(SftpCore& core, TransferCancel const& cancel, TransferReporter& reporter,
        TransferDirection direction, ConflictPolicy policy)
        : m_core(core)
        , m_client(core.client())
        , m_cancel(cancel)
        , m_group(cancel.group())
        , m_reporter(reporter)
        , m_direction(direction)
        , m_policy(policy)
    {
    }

    Task<Outcome> run(std::vector<TransferItem> items)
    {
        TransferPlan plan(m_client, m_group, m_direction);
        for (auto const& item : items) {
            if (auto stop = stopped(); stop != Stop::None)
                co_return end_of(stop);
            if (!is_one_component(item.name))
                co_return std::unexpected(bad_name_error(item.name));
            auto listed = co_await plan.add(item);
            // A walk cut short by the cancel ends the transfer as cancelled, its totals unknown.
            if (!listed && m_client.group_cancelled(m_group))
                co_return Outcome {};
            if (!listed)
                co_return listed;
        }
        m_jobs = std::move(plan.jobs());
        for (auto const& job : m_jobs)
            m_reporter.total += job.size;
        m_reporter.files_total = m_jobs.size();
        m_reporter.emit_transfer_progress("running", std::nullopt, std::nullopt, true);

        co_return co_await copy_jobs();
    }

private:
    Stop stopped() const
    {
        if (m_cancel.cancelled())
            return Stop::Cancel;
        if (m_core.closing())
            return Stop::Closed;
        return Stop::None;
    }

    static Outcome end_of(Stop stop)
    {
        if (stop == Stop::Closed)
            return fail("Die SFTP-Sitzung ist nicht mehr verbunden.");
        return {};
    }

    // The jobs in order, several at once. Each runs as a coroutine of its own; what they report
    // goes through the cursor, the first job not yet finished, so that the events read as if the files
    // were copied one after another: in job order, the "running" file always the cursor's.

    enum class JobState { Waiting, Begun, Skipped, Done, Cut };

    struct JobProgress {
        JobState state = JobState::Waiting;
        // Its target is chosen and its copy under way: it gets a forced "running" at the cursor.
        bool begun = false;
        // That "running" was sent.
        bool named = false;
        // Counted in m_opening until its first block is sent.
        bool opening = false;
    };

    // Resumes the copy loop when a job ends.
    struct JobEnd {
        Worker& worker;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { worker.m_waiter = waiting; }
        void await_resume() const noexcept { }
    };

    Task<Outcome> copy_jobs()
    {
        m_progress.assign(m_jobs.size(), {});
        std::size_t next = 0;
        for (;;) {
            while (next < m_jobs.size() && may_start(next)) {
                m_progress[next].opening = true;
                m_opening += first_block(next);
                ++m_in_flight;
                start_detached(run_job(next++));
            }
            if (m_in_flight == 0)
                break;
            co_await JobEnd { *this };
        }
        if (auto const stop = stopped(); stop != Stop::None || m_client.group_cancelled(m_group)) {
            // Files finished ahead of the cursor stay and count, and so does the one cut short at it.
            for (auto index = m_cursor; index < m_jobs.size(); ++index) {
                auto const& progress = m_progress[index];
                if (progress.state == JobState::Done || (index == m_cursor && progress.named))
                    m_reporter.files_done += 1;
            }
            co_return end_of(stop);
        }
        if (m_failure)
            co_return std::unexpected(std::move(*m_failure));
        co_return Outcome {};
    }

    std::size_t first_block(std::size_t index) const
    {
        return static_cast<std::size_t>(std::min<std::uint64_t>(m_jobs[index].size, block));
    }

    // A job starts while the window has room for its first block besides those of the jobs still
    // opening; the first of all always does.
    bool may_start(std::size_t index) const
    {
        if (m_failed_at || stopped() != Stop::None)
            return false;
        if (m_in_flight == 0)
            return true;
        return m_in_flight < max_open_files
            && m_client.may_send_bulk(m_group, m_opening + first_block(index));
    }

    Task<void> run_job(std::size_t index)
    {
        Outcome outcome;
        if (m_direction == TransferDirection::Download)
            outcome = co_await download(index);
        else
            outcome = co_await upload(index);
        job_ended(index, std::move(outcome));
    }

    void job_ended(std::size_t index, Outcome outcome)
    {
        --m_in_flight;
        sent_first_block(index);
        // The cancel failed the requests the job waited for: the job was cut short, not failed.
        if (!outcome && m_client.group_cancelled(m_group))
            m_progress[index].state = JobState::Cut;
        else if (!outcome && (!m_failed_at || index < *m_failed_at)) {
            m_failed_at = index;
            m_failure = std::move(outcome).error();
        }
        advance();
        // Last: the copy loop may finish the transfer, and this worker with it.
        if (auto const waiter = std::exchange(m_waiter, {}))
            waiter.resume();
    }

    void sent_first_block(std::size_t index)
    {
        auto& progress = m_progress[index];
        if (!progress.opening)
            return;
        progress.opening = false;
        m_opening -= first_block(index);
    }

    // Whether the job is to stop: the transfer was cancelled or closed, or an earlier job failed, which
    // ends the transfer once the jobs before it are through.
    bool cut_short(std::size_t index) const
    {
        return stopped() != Stop::None || (m_failed_at && *m_failed_at < index);
    }

    // Moves the cursor over the jobs that are through, naming each copied one as it comes to it.
    void advance()
    {
        while (m_cursor < m_jobs.size()) {
            auto& progress = m_progress[m_cursor];
            if (progress.state == JobState::Skipped) {
                m_reporter.bytes += m_jobs[m_cursor].size;
                m_reporter.files_done += 1;
                ++m_cursor;
                continue;
            }
            if (progress.state == JobState::Waiting)
                return;
            if (progress.begun && !progress.named) {
                progress.named = true;
                m_reporter.emit_transfer_progress("running", display_name(m_cursor), std::nullopt, true);
            }
            if (progress.state != JobState::Done)
                return;
            m_reporter.files_done += 1;
            ++m_cursor;
        }
    }

    std::string display_name(std::size_t index) const
    {
        return std::string(last_component(m_jobs[index].dst));
    }

    void set_state(std::size_t index, JobState state)
    {
        m_progress[index].state = state;
        if (state == JobState::Begun)
            m_progress[index].begun = true;
        advance();
    }

    // Bytes of any job written: counted at once, shown with the cursor's file.
    void add_bytes(std::uint64_t count)
    {
        m_reporter.bytes += count;
        if (m_cursor < m_jobs.size() && m_progress[m_cursor].named)
            m_reporter.emit_transfer_progress("running", display_name(m_cursor), std::nullopt, false);
    }

    // The temporary file's handle: from the open sent at the start, else from one sent now.
    Task<SftpResult<std::string>> open_temporary(Ahead& ahead, std::string path)
    {
        if (!ahead.temporary)
            co_return co_await m_client.open(std::move(path), FXF_WRITE | FXF_CREAT | FXF_EXCL, m_group);
        auto reply = std::move(ahead.temporary->second);
        ahead.temporary.reset();
        co_return SftpClient::expect_handle(co_await reply);
    }

    // Removes a temporary file opened at the start for a job that does not get to use it.
    Task<void> drop_temporary(std::optional<std::pair<std::string, PendingReply>>& temporary)
    {
        if (!temporary)
            co_return;
        auto taken = std::move(*temporary);
        temporary.reset();
        auto handle = SftpClient::expect_handle(co_await taken.second);
        std::optional<std::string> opened;
        if (handle)
            opened = std::move(*handle);
        // An open cut short by the cancel may still create the file once the server answers.
        if (opened || m_client.group_cancelled(m_group))
            co_await clean_up_remote(std::move(opened), std::vector<std::string>(1, taken.first));
    }

    // Download.

    // The target of a job, or none when it is skipped; "skip" and "rename" reserve their name with an
    // exclusive create, so a failed existence test never overwrites a file. Downloads choose a local
    // name, uploads a remote one; `exists` tells whether the destination itself exists.
    Task<TargetChoice> choose_target(TransferJob const& job, bool exists)
    {
        if (m_policy == ConflictPolicy::Overwrite)
            co_return Target { job.dst, false };
        if (exists && m_policy == ConflictPolicy::Skip)
            co_return std::nullopt;
        for (std::uint32_t n = 0; n <= last_candidate; ++n) {
            auto const candidate = candidate_name(job.dst, n);
            if (n == 0 && exists)
                continue;
            if (n > 0 && n < last_candidate && co_await name_taken(candidate))
                continue;
            auto made = co_await reserve(candidate);
            if (!made)
                co_return std::unexpected(std::move(made).error());
            if (*made)
                co_return Target { candidate, true };
            if (m_policy == ConflictPolicy::Skip)
                co_return std::nullopt;
        }
        if (m_direction == TransferDirection::Download)
            co_return std::unexpected(CommandError::message(path_error(job.dst, EEXIST)));
        co_return std::unexpected(sftp_error_text(SftpError { "Failure: no free name", FX_FAILURE }));
    }

    Task<bool> name_taken(std::string path)
    {
        if (m_direction == TransferDirection::Download)
            co_return local_exists(path);
        co_return co_await remote_exists(std::move(path));
    }

    // Creates the name exclusively and closes it again: the reservation that a later rename replaces.
    // Gives false when the name exists already.
    Task<std::expected<bool, CommandError>> reserve(std::string path)
    {
        if (m_direction == TransferDirection::Upload)
            co_return co_await reserve_remote(std::move(path));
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

    Task<Outcome> download(std::size_t index)
    {
        auto const& job = m_jobs[index];
        auto const display = display_name(index);
        auto target = co_await choose_target(job, local_exists(job.dst));
        if (!target)
            co_return std::unexpected(std::move(target).error());
        if (!*target) {
            set_state(index, JobState::Skipped);
            co_return Outcome {};
        }
        PartialFile partial(std::move(**target));
        set_state(index, JobState::Begun);

        auto handle = SftpClient::expect_handle(co_await m_client.send_open(job.src, FXF_READ, m_group));
        if (!handle)
            co_return std::unexpected(sftp_error_text(std::move(handle).error()));
        if (auto const error = partial.create()) {
            (void)m_client.send_close(*handle);
            co_return fail(path_error(partial.destination(), *error));
        }
        auto discard = [&] {
            partial.discard();
            (void)m_client.send_close(*handle);
        };

        std::deque<std::tuple<std::uint64_t, std::uint32_t, PendingReply>> reads;
        std::uint64_t next = 0;
        bool eof = false;
        bool probing = false;
        // As many reads as the session's window gives this transfer room for, and one in any case: the
        // transfer's other files may hold the window, and a file without a read in flight would end.
        auto room
            = [&](std::size_t length) { return reads.empty() || m_client.may_send_bulk(m_group, length); };
        auto fill = [&] {
            while (!eof) {
                if (next < job.size) {
                    auto const length
                        = static_cast<std::uint32_t>(std::min<std::uint64_t>(block, job.size - next));
                    if (!room(length))
                        return;
                    reads.emplace_back(next, length, m_client.send_read(*handle, next, length, m_group));
                    sent_first_block(index);
                    next += length;
                    continue;
                }
                // Past the expected end one read at a time, which normally just confirms the end.
                if (probing || !room(block))
                    return;
                probing = true;
                reads.emplace_back(next, block, m_client.send_read(*handle, next, block, m_group));
                sent_first_block(index);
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
                co_return fail(fmt::format("{}: {}", display, data.error().text));
            }
            if (offset >= job.size)
                probing = false;
            if (data->empty()) {
                eof = true;
                continue;
            }
            std::size_t written = 0;
            while (written < data->size()) {
                auto const count = pwrite(partial.fd(), data->data() + written, data->size() - written,
                    static_cast<off_t>(offset + written));
                if (count < 0) {
                    int const error = errno;
                    discard();
                    co_return fail(system_text(error));
                }
                written += static_cast<std::size_t>(count);
            }
            // A short read is asked again for the rest.
            if (data->size() < length) {
                auto const rest_offset = offset + data->size();
                auto const rest = static_cast<std::uint32_t>(length - data->size());
                if (rest_offset >= job.size)
                    probing = true;
                reads.emplace_back(
                    rest_offset, rest, m_client.send_read(*handle, rest_offset, rest, m_group));
            }
            add_bytes(data->size());
            if (cut_short(index)) {
                discard();
                set_state(index, JobState::Cut);
                co_return Outcome {};
            }
            fill();
        }
        (void)m_client.send_close(*handle);
        if (auto committed = partial.commit(); !committed)
            co_return committed;
        set_state(index, JobState::Done);
        co_return Outcome {};
    }

    // Upload.

    Task<bool> remote_exists(std::string path)
    {
        auto attrs = co_await m_client.stat(std::move(path), m_group);
        co_return attrs.has_value();
    }

    // Closes the handle and removes the paths: sent in one go and awaited, so the transfer ends after
    // them. After a cancel they are sent outside the group and not awaited, so a frozen server does not
    // hold the cancel; they still reach the server in order.
    Task<void> clean_up_remote(std::optional<std::string> handle, std::vector<std::string> paths)
    {
        bool const cut = m_client.group_cancelled(m_group);
        auto const group = cut ? 0 : m_group;
        std::vector<PendingReply> sent;
        if (handle)
            sent.push_back(m_client.send_close(*handle, group));
        for (auto const& path : paths)
            sent.push_back(m_client.send_path(FXP_REMOVE, path, group));
        if (cut)
            co_return;
        for (auto& reply : sent)
            (void)co_await reply;
    }

    // reserve() on the server.
    Task<std::expected<bool, CommandError>> reserve_remote(std::string path)
    {
        auto handle = co_await m_client.open(path, FXF_WRITE | FXF_CREAT | FXF_EXCL, m_group);
        if (handle) {
            (void)m_client.send_close(*handle);
            co_return true;
        }
        // OpenSSH answers an existing name with a plain failure, so the name is looked at again.
        if (co_await remote_exists(path))
            co_return false;
        co_return std::unexpected(sftp_error_text(std::move(handle).error()));
    }

    Task<Outcome> upload(std::size_t index)
    {
        auto const& job = m_jobs[index];
        auto const display = display_name(index);
        // For "overwrite" the temporary file is opened with the existence test: it is no destination,
        // which only the rename at the end replaces.
        std::optional<Ahead> ahead(Ahead { m_client.send_path(FXP_STAT, job.dst, m_group), {} });
        if (m_policy == ConflictPolicy::Overwrite) {
            auto temporary = temporary_path(job.dst);
            auto opening = m_client.send_open(temporary, FXF_WRITE | FXF_CREAT | FXF_EXCL, m_group);
            ahead->temporary.emplace(std::move(temporary), std::move(opening));
        }
        bool const exists = SftpClient::expect_attrs(co_await ahead->reply).has_value();
        if (cut_short(index)) {
            co_await drop_temporary(ahead->temporary);
            set_state(index, JobState::Cut);
            co_return Outcome {};
        }
        auto target = co_await choose_target(job, exists);
        if (!target)
            co_return std::unexpected(std::move(target).error());
        if (!*target) {
            set_state(index, JobState::Skipped);
            co_return Outcome {};
        }
        auto const destination = (**target).path;
        bool const reserved = (**target).reserved;
        set_state(index, JobState::Begun);
        // The reservation that "skip" and "rename" made, when a failure or cancel gives it up.
        std::vector<std::string> reservation;
        if (reserved)
            reservation.push_back(destination);

        // Opened without waiting: a pipe put where the file was would block the session's thread.
        UniqueFd file(::open(job.src.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        std::optional<std::string> refused;
        struct stat info { };
        if (!file)
            refused = path_error(job.src, errno);
        else if (fstat(file.get(), &info) != 0)
            refused = path_error(job.src, errno);
        else if (!S_ISREG(info.st_mode))
            refused = not_regular_text(job.src);
        if (refused) {
            co_await drop_temporary(ahead->temporary);
            co_await clean_up_remote(std::nullopt, reservation);
            co_return fail(std::move(*refused));
        }
        // Only "overwrite" opens it at the start, and there the destination is the job's own.
        auto const temporary = ahead->temporary ? ahead->temporary->first : temporary_path(destination);
        auto handle = co_await open_temporary(*ahead, temporary);
        if (!handle) {
            auto paths = reservation;
            if (m_client.group_cancelled(m_group))
                paths.push_back(temporary);
            co_await clean_up_remote(std::nullopt, std::move(paths));
            co_return std::unexpected(sftp_error_text(std::move(handle).error()));
        }
        // What a failure leaves on the server: the temporary file, then the reservation.
        auto partial_paths = [&] {
            auto paths = reservation;
            paths.insert(paths.begin(), temporary);
            return paths;
        };
        auto discard = [&]() -> Task<void> { co_await clean_up_remote(*handle, partial_paths()); };

        // Each write with its byte count, which counts once the server has answered it.
        std::deque<std::pair<std::size_t, PendingReply>> writes;
        std::optional<std::string> failure;
        auto await_write = [&]() -> Task<void> {
            auto [count, pending] = std::move(writes.front());
            writes.pop_front();
            auto written = SftpClient::expect_status(co_await pending);
            if (written)
                add_bytes(count);
            else if (!failure)
                failure = fmt::format("{}: {}", display, written.error().text);
        };
        std::uint64_t offset = 0;
        std::vector<std::uint8_t> buffer(block);
        bool stop = false;
        while (!failure) {
            // Writes wait for room in the session's window; the file always has one in flight.
            while (!writes.empty() && !failure && !m_client.may_send_bulk(m_group, block))
                co_await await_write();
            if (failure)
                break;
            auto const count = read(file.get(), buffer.data(), buffer.size());
            if (count < 0) {
                failure = system_text(errno);
                break;
            }
            if (count == 0)
                break;
            writes.emplace_back(static_cast<std::size_t>(count),
                m_client.send_write(*handle, offset,
                    std::span<std::uint8_t const>(buffer.data(), static_cast<std::size_t>(count)), m_group));
            sent_first_block(index);
            offset += static_cast<std::uint64_t>(count);
            if (cut_short(index)) {
                stop = true;
                break;
            }
        }
        while (!writes.empty())
            co_await await_write();
        if (stop || failure) {
            co_await discard();
            if (stop) {
                set_state(index, JobState::Cut);
                co_return Outcome {};
            }
            co_return fail(*failure);
        }
        // Close, then the rename over the destination; both are sent before either answer is read. They
        // are outside the group: once the rename is sent the file is committed, and a cancel must not
        // report a file as left alone that the server then replaces.
        auto closing = m_client.send_close(*handle);
        bool const posix = m_client.offers("posix-rename@openssh.com");
        std::optional<PendingReply> removing;
        if (!posix && (exists || reserved))
            removing = m_client.send_path(FXP_REMOVE, destination);
        auto renaming = m_client.send_rename(temporary, destination, posix);
        auto closed = SftpClient::expect_status(co_await closing);
        if (removing)
            (void)co_await *removing;
        auto renamed = SftpClient::expect_status(co_await renaming);
        if (!closed || !renamed) {
            co_await clean_up_remote(std::nullopt, partial_paths());
            if (!closed)
                co_return fail(closed.error().text);
            co_return std::unexpected(sftp_error_text(std::move(renamed).error()));
        }
        set_state(index, JobState::Done);
        co_return Outcome {};
    }

    SftpCore& m_core;
    SftpClient& m_client;
    TransferCancel const& m_cancel;
    // The group of every request the transfer waits for, which a cancel fails at once.
    RequestGroup m_group;
    TransferReporter& m_reporter;
    TransferDirection m_direction;
    ConflictPolicy m_policy;
    std::vector<TransferJob> m_jobs;
    std::vector<JobProgress> m_progress;
    // The first job not yet finished: the one the events name.
    std::size_t m_cursor = 0;
    std::size_t m_in_flight = 0;
    // The first blocks of the jobs that have not sent one yet.
    std::size_t m_opening = 0;
    // The earliest failed job and its failure: later jobs stop, earlier ones finish.
    std::optional<std::size_t> m_failed_at;
    std::optional<CommandError> m_failure;
    std::coroutine_handle<> m_waiter;
};

} // namespace

Task<Outcome> transfer_worker(std::vector<TransferItem> items, TransferDirection direction,
    ConflictPolicy policy, SftpCore& core, TransferCancel const& cancel, TransferReporter& reporter)
{
    Worker worker(core, cancel, reporter, direction, policy);
    co_return co_await worker.run(std::move(items));
}
