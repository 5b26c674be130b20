#include "sftp/transfer_schedule.h"

#include "sftp/sftp_session.h"
#include "sftp/sftp_wire.h"
#include "sftp/transfer_cancel.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::uint32_t block = BulkWindow::block;
// Files of one transfer open at once; the session's window bounds their bytes. Small files thus travel
// many to a round trip, while one large file takes the whole window as before.
constexpr std::size_t max_open_files = 64;

} // namespace

TransferSchedule::TransferSchedule(SftpCore& core, TransferCancel const& cancel, TransferReporter& reporter,
    ConflictPolicy policy, std::vector<TransferJob> jobs)
    : m_core(core)
    , m_client(core.client())
    , m_cancel(cancel)
    , m_group(cancel.group())
    , m_reporter(reporter)
    , m_policy(policy)
    , m_journal(core.journal())
    , m_jobs(std::move(jobs))
    , m_progress(m_jobs.size())
{
}

TransferSchedule::Stop TransferSchedule::stop_of(SftpCore const& core, TransferCancel const& cancel)
{
    if (cancel.cancelled())
        return Stop::Cancel;
    if (core.closing())
        return Stop::Closed;
    return Stop::None;
}

TransferSchedule::Outcome TransferSchedule::end_of(Stop stop)
{
    if (stop == Stop::Closed)
        return std::unexpected(CommandError::message("Die SFTP-Sitzung ist nicht mehr verbunden."));
    return {};
}

std::string const& TransferSchedule::server() const
{
    return m_core.server();
}

void TransferSchedule::settle_removal(PendingReply removal, PartialRecord record)
{
    start_detached(m_core.settle_removal(std::move(removal), std::move(record)));
}

std::string TransferSchedule::display_name(std::size_t index) const
{
    return std::string(sftp::last_component(m_jobs[index].dst));
}

TransferSchedule::Outcome TransferSchedule::failed(std::string text)
{
    return std::unexpected(CommandError::message(std::move(text)));
}

Task<TransferSchedule::Outcome> TransferSchedule::run(CopyFile copy)
{
    std::size_t next = 0;
    for (;;) {
        while (next < m_jobs.size() && may_start(next)) {
            m_progress[next].opening = true;
            m_opening += first_block(next);
            ++m_in_flight;
            start_detached(run_job(copy, next++));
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

std::size_t TransferSchedule::first_block(std::size_t index) const
{
    return static_cast<std::size_t>(std::min<std::uint64_t>(m_jobs[index].size, block));
}

// A job starts while the window has room for its first block besides those of the jobs still opening;
// the first of all always does.
bool TransferSchedule::may_start(std::size_t index) const
{
    if (m_failed_at || stopped() != Stop::None)
        return false;
    if (m_in_flight == 0)
        return true;
    return m_in_flight < max_open_files && m_client.may_send_bulk(m_group, m_opening + first_block(index));
}

Task<void> TransferSchedule::run_job(CopyFile copy, std::size_t index)
{
    auto outcome = co_await copy(*this, index);
    job_ended(index, std::move(outcome));
}

void TransferSchedule::job_ended(std::size_t index, Outcome outcome)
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
    // Last: the copy loop may finish the transfer, and this schedule with it.
    if (auto const waiter = std::exchange(m_waiter, {}))
        waiter.resume();
}

void TransferSchedule::sent_first_block(std::size_t index)
{
    auto& progress = m_progress[index];
    if (!progress.opening)
        return;
    progress.opening = false;
    m_opening -= first_block(index);
}

bool TransferSchedule::cut_short(std::size_t index) const
{
    return stopped() != Stop::None || (m_failed_at && *m_failed_at < index);
}

// Moves the cursor over the jobs that are through, naming each copied one as it comes to it.
void TransferSchedule::advance()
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
            m_reporter.emit_transfer_progress("running", display_name(m_cursor), std::nullopt, Throttle::No);
        }
        if (progress.state != JobState::Done)
            return;
        m_reporter.files_done += 1;
        ++m_cursor;
    }
}

void TransferSchedule::set_state(std::size_t index, JobState state)
{
    m_progress[index].state = state;
    if (state == JobState::Begun)
        m_progress[index].begun = true;
    advance();
}

void TransferSchedule::add_bytes(std::uint64_t count)
{
    m_reporter.bytes += count;
    if (m_cursor < m_jobs.size() && m_progress[m_cursor].named)
        m_reporter.emit_transfer_progress("running", display_name(m_cursor), std::nullopt, Throttle::Yes);
}
