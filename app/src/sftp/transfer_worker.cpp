/*
 * Plans the whole transfer before the schedule starts copying: each item is checked and handed to
 * the plan, the finished job list gives the totals, and one schedule then runs the jobs with
 * either the download or the upload function.
 */
#include "sftp/transfer_worker.h"

#include "sftp/sftp_error.h"
#include "sftp/transfer_download.h"
#include "sftp/transfer_plan.h"
#include "sftp/transfer_schedule.h"
#include "sftp/transfer_upload.h"

using Outcome = TransferSchedule::Outcome;

Task<Outcome> transfer_worker(std::vector<TransferItem> items, TransferDirection direction,
    ConflictPolicy policy, SftpCore& core, TransferCancel const& cancel, TransferReporter& reporter)
{
    auto& client = core.client();
    TransferPlan plan(client, cancel.group(), direction, std::move(items));
    while (auto const* item = plan.next_item()) {
        // Asked again before each item, so that a stop takes effect between two walks.
        if (auto const stop = TransferSchedule::stop_of(core, cancel); stop != TransferSchedule::Stop::None)
            co_return TransferSchedule::end_of(stop);
        if (!sftp::is_one_component(item->name))
            co_return std::unexpected(bad_name_error(item->name));
        auto listed = co_await plan.add_next();
        // A walk cut short by the cancel ends the transfer as cancelled, its totals unknown.
        if (!listed && client.group_cancelled(cancel.group()))
            co_return Outcome {};
        if (!listed)
            co_return listed;
    }
    // The totals must be taken before the job list is moved into the schedule below.
    for (auto const& job : plan.jobs())
        reporter.total += job.size;
    reporter.files_total = plan.jobs().size();
    reporter.emit_transfer_progress("running", std::nullopt, std::nullopt, Throttle::No);

    TransferSchedule schedule(core, cancel, reporter, policy, std::move(plan.jobs()));
    // Both functions have the same signature, so the direction is decided once here and the
    // schedule needn't know it.
    auto const copy = direction == TransferDirection::Download ? download_file : upload_file;
    co_return co_await schedule.run(copy);
}
