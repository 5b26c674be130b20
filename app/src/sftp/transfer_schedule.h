#pragma once

#include "commands/command_error.h"
#include "sftp/partial_journal.h"
#include "sftp/sftp_client.h"
#include "sftp/sftp_task.h"
#include "sftp/transfer_records.h"

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

class SftpClient;
class SftpCore;
class TransferCancel;

// Runs the jobs of a transfer in order, several at once, each as a coroutine of its own, and reports
// what they do through the cursor, the first job not yet finished, so that the events read as if the
// files were copied one after another: in job order, the "running" file always the cursor's. A copy
// (download or upload of one file) sees the schedule through the members below its constructor.
// Session thread.
class TransferSchedule {
public:
    using Outcome = std::expected<void, CommandError>;
    using CopyFile = Task<Outcome> (*)(TransferSchedule& schedule, std::size_t index);

    enum class JobState { Waiting, Begun, Skipped, Done, Cut };
    enum class Stop { None, Cancel, Closed };

    TransferSchedule(SftpCore& core, TransferCancel const& cancel, TransferReporter& reporter,
        ConflictPolicy policy, std::vector<TransferJob> jobs);
    TransferSchedule(TransferSchedule const&) = delete;
    TransferSchedule& operator=(TransferSchedule const&) = delete;

    SftpClient& client() { return m_client; }
    // The group of every request the transfer waits for, which a cancel fails at once.
    RequestGroup group() const { return m_group; }
    ConflictPolicy policy() const { return m_policy; }
    // Where the copies record their partial files, and whose remote ones they are.
    PartialJournal const& journal() const { return m_journal; }
    std::string const& server() const;
    // Clears the record once the removal of its file is answered, which the session's close waits for.
    void settle_removal(PendingReply removal, PartialRecord record);
    TransferJob const& job(std::size_t index) const { return m_jobs[index]; }
    // What the events and the copy's error texts call the job's file.
    std::string display_name(std::size_t index) const;

    // Begun: the target is chosen and the copy under way. Skipped, Done and Cut end the job.
    void set_state(std::size_t index, JobState state);
    // The job's first block is on its way: its share of the window no longer holds back a new job.
    void sent_first_block(std::size_t index);
    // Bytes of any job written: counted at once, shown with the cursor's file.
    void add_bytes(std::uint64_t count);
    // Whether the job is to stop: the transfer was cancelled or closed, or an earlier job failed, which
    // ends the transfer once the jobs before it are through.
    bool cut_short(std::size_t index) const;
    // The transfer was cancelled, whether or not the cancel has reached the client's requests yet.
    bool cancelled() const { return stopped() == Stop::Cancel; }

    // Copies every job with `copy` and gives the transfer's outcome: the earliest failure, or success
    // for completion and cancellation alike.
    Task<Outcome> run(CopyFile copy);

    // Whether the transfer is cancelled or its session closing, and the transfer's end for that:
    // success for a cancel.
    static Stop stop_of(SftpCore const& core, TransferCancel const& cancel);
    static Outcome end_of(Stop stop);
    // A copy's failure, told by its text.
    static Outcome failed(std::string text);

private:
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
        TransferSchedule& schedule;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { schedule.m_waiter = waiting; }
        void await_resume() const noexcept { }
    };

    Stop stopped() const { return stop_of(m_core, m_cancel); }
    std::size_t first_block(std::size_t index) const;
    bool may_start(std::size_t index) const;
    Task<void> run_job(CopyFile copy, std::size_t index);
    void job_ended(std::size_t index, Outcome outcome);
    void advance();

    SftpCore& m_core;
    SftpClient& m_client;
    TransferCancel const& m_cancel;
    RequestGroup m_group;
    TransferReporter& m_reporter;
    ConflictPolicy m_policy;
    PartialJournal const& m_journal;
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
