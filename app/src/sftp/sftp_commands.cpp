/*
 * Binds the SFTP commands to their handlers and registers them in the command table. A command on
 * remote paths goes through on_session, which finds the session and posts a coroutine to its core;
 * the coroutine takes the responder along and answers later. A transfer is posted too, but its
 * command replies at once and the outcome goes out as progress under the transfer id. Transfers
 * and their cancel flags meet in the registry app.sftp_sessions().transfers: sftp_transfer inserts
 * a flag, sftp_transfer_cancel looks it up and run_transfer takes it out.
 */
#include "sftp/sftp_commands.h"

#include "commands/command_row.h"
#include "sftp/partial_journal.h"
#include "sftp/sftp_remote_ops.h"
#include "sftp/sftp_session.h"
#include "sftp/transfer_cancel.h"
#include "sftp/transfer_records.h"
#include "sftp/transfer_worker.h"
#include "state/app.h"
#include "state/session_target.h"

namespace {

// Every remote command finds its session on the calling thread and runs on the session's thread, so no
// pool thread waits for the network.
template <typename Start>
CommandResult on_session(App& app, std::string const& session_id, Responder responder, Start start)
{
    auto connection = find_sftp_session(app.sftp_sessions(), session_id);
    // A failed lookup is answered through the responder, as later failures are, so the value
    // returned here is the same unit reply in both cases.
    if (!connection) {
        respond_result(responder, std::unexpected(std::move(connection).error()));
        return unit_reply();
    }
    // Taken before the capture below moves *connection away; afterwards the core could no longer
    // be reached through it.
    auto& core = (*connection)->core();
    // The closure is good for one run, because it moves the responder and, inside `start`, the
    // paths out of its captures. The tasks take their arguments by value, so these live on in the
    // coroutine's frame after the closure is gone.
    core.post(
        [connection = std::move(*connection), responder = std::move(responder),
            start = std::move(start)]() mutable { start_detached(start(connection, std::move(responder))); });
    return unit_reply();
}

// Begins this run's journal and removes the local partial files that ended runs left.
void start_partial_journal(App& app)
{
    auto journal = PartialJournal::open(app.state().data_dir());
    // Settled while the journal is still local, so whoever reads it from sftp_sessions() finds
    // this step done.
    journal->settle_left();
    app.sftp_sessions().journal = std::move(journal);
}

// The id names a session that is still to be opened, so there is nothing to look up and on_session
// does not fit. Only a failed resolve is answered here; otherwise the responder passes to
// SftpCore::open.
CommandResult sftp_open(App& app, std::string session_id, std::string connection_id,
    std::optional<LoginOverride> login, Responder responder)
{
    auto resolved = resolve_session(app.state(), connection_id, std::move(login));
    if (!resolved) {
        respond_result(responder, std::unexpected(CommandError(std::move(resolved).error())));
        return unit_reply();
    }
    SftpCore::open(app, std::move(session_id), std::move(*resolved), std::move(responder));
    return unit_reply();
}

CommandResult sftp_close(App& app, std::string session_id)
{
    close_sftp_session(app, session_id);
    return unit_reply();
}

// The handlers from here to sftp_delete share one shape: the lambda carries the command's own
// arguments, and on_session supplies the connection and the responder once it runs on the
// session's thread.
CommandResult sftp_list(App& app, std::string session_id, std::string path, Responder responder)
{
    return on_session(app, session_id, std::move(responder),
        [path = std::move(path)](SharedSftpConnection c, Responder r) mutable {
            return sftp_list_task(std::move(c), std::move(path), std::move(r));
        });
}

CommandResult sftp_realpath(App& app, std::string session_id, std::string path, Responder responder)
{
    return on_session(app, session_id, std::move(responder),
        [path = std::move(path)](SharedSftpConnection c, Responder r) mutable {
            return sftp_realpath_task(std::move(c), std::move(path), std::move(r));
        });
}

CommandResult sftp_mkdir(App& app, std::string session_id, std::string path, Responder responder)
{
    return on_session(app, session_id, std::move(responder),
        [path = std::move(path)](SharedSftpConnection c, Responder r) mutable {
            return sftp_mkdir_task(std::move(c), std::move(path), std::move(r));
        });
}

CommandResult sftp_rename(
    App& app, std::string session_id, std::string from, std::string to, Responder responder)
{
    return on_session(app, session_id, std::move(responder),
        [from = std::move(from), to = std::move(to)](SharedSftpConnection c, Responder r) mutable {
            return sftp_rename_task(std::move(c), std::move(from), std::move(to), std::move(r));
        });
}

// Differs from sftp_rename in its task, which uses the server's posix-rename extension where it is
// offered and falls back to the plain rename otherwise.
CommandResult sftp_replace(
    App& app, std::string session_id, std::string from, std::string to, Responder responder)
{
    return on_session(app, session_id, std::move(responder),
        [from = std::move(from), to = std::move(to)](SharedSftpConnection c, Responder r) mutable {
            return sftp_replace_task(std::move(c), std::move(from), std::move(to), std::move(r));
        });
}

// The paths are removed one after another and the first failure ends the command, so paths before
// it stay deleted. The limit on entries counts over all paths together.
CommandResult sftp_delete(
    App& app, std::string session_id, std::vector<std::string> paths, Responder responder)
{
    return on_session(app, session_id, std::move(responder),
        [paths = std::move(paths)](SharedSftpConnection c, Responder r) mutable {
            return sftp_delete_task(std::move(c), std::move(paths), std::move(r));
        });
}

// Runs on the session's thread. The parameters are values because the frame must own them across
// the await: `core` is reached through `connection`, and the worker gets `*cancel` by reference.
Task<void> run_transfer(SharedSftpConnection connection, std::string transfer_id,
    std::vector<TransferItem> items, std::shared_ptr<TransferCancel> cancel, TransferDirection direction,
    ConflictPolicy policy)
{
    auto& core = connection->core();
    // Paired with transfer_ended at the end, as begin_group is with end_group. The worker hands
    // back its failure as a value and both branches run on to the end; an early co_return in
    // between would skip the closing calls.
    core.transfer_started();
    core.client().begin_group(cancel->group());
    // A cancel that came before the group began.
    if (cancel->cancelled())
        core.client().cancel_group(cancel->group());
    TransferReporter reporter(core.app(), transfer_id, core.session_id());
    reporter.emit_transfer_progress("preparing", std::nullopt, std::nullopt, Throttle::No);
    // The flag decides only between "done" and "cancelled" when the worker returns without an
    // error. A worker that returns an error is reported as "error", even if a cancel was asked
    // for.
    auto result = co_await transfer_worker(std::move(items), direction, policy, core, *cancel, reporter);
    if (result)
        reporter.emit_transfer_progress(
            cancel->cancelled() ? "cancelled" : "done", std::nullopt, std::nullopt, Throttle::No);
    else
        reporter.emit_transfer_progress(
            "error", std::nullopt, command_error_text(result.error()), Throttle::No);
    // Only its own flag: a later transfer under the same id stays cancellable.
    (void)core.app().sftp_sessions().transfers.take_if(
        transfer_id, [&](auto const& flag) { return flag == cancel; });
    core.client().end_group(cancel->group());
    core.transfer_ended();
}

// Takes no responder: a failed lookup is returned directly by TRY as the command's result, and a
// success means only that the transfer was posted.
CommandResult sftp_transfer(App& app, std::string session_id, std::string transfer_id,
    TransferDirection direction, std::vector<TransferItem> items, ConflictPolicy policy)
{
    auto connection = TRY(find_sftp_session(app.sftp_sessions(), session_id));
    auto& core = connection->core();
    // The callback holds the session weakly, so a flag left in the registry does not keep a
    // session alive. If the session is gone, the cancel has no requests to stop.
    auto cancel = std::make_shared<TransferCancel>([session = core.weak_from_this()](RequestGroup group) {
        if (auto alive = session.lock())
            alive->cancel_requests(group);
    });
    // Registered before the post, so a cancel that comes before run_transfer has started already
    // finds the flag. Id and flag are not moved here, since the closure below still needs them.
    app.sftp_sessions().transfers.insert(transfer_id, cancel);
    core.post([connection = std::move(connection), transfer_id = std::move(transfer_id),
                  items = std::move(items), cancel = std::move(cancel), direction, policy]() mutable {
        start_detached(run_transfer(std::move(connection), std::move(transfer_id), std::move(items),
            std::move(cancel), direction, policy));
    });
    return unit_reply();
}

// An id that is unknown or already finished is no error: the lookup finds nothing and the reply is
// the same. The reply does not wait for the transfer to stop; run_transfer reports that itself.
CommandResult sftp_transfer_cancel(SftpSessions& sessions, std::string transfer_id)
{
    if (auto flag = sessions.transfers.find(transfer_id))
        (*flag)->cancel();
    return unit_reply();
}

} // namespace

// The descriptors after each handler stand in the order of its parameters. For sftp_rename,
// context() gives the app, then come the session id, `from`, `to` and the responder. `from` and
// `to` have the same type, so the compiler would not notice a swap.
void register_sftp_commands(CommandTable& table)
{
    using namespace param;
    table.add(make_command("sftp_open", CommandKind::Async, sftp_open, context(), text("sessionId"),
        text("connectionId"), login(), deferred_reply()));
    table.add(make_command("sftp_close", CommandKind::Async, sftp_close, context(), text("sessionId")));
    table.add(make_command("sftp_list", CommandKind::Async, sftp_list, context(), text("sessionId"),
        remote_path("path"), deferred_reply()));
    table.add(make_command("sftp_realpath", CommandKind::Async, sftp_realpath, context(), text("sessionId"),
        remote_path("path"), deferred_reply()));
    table.add(make_command("sftp_mkdir", CommandKind::Async, sftp_mkdir, context(), text("sessionId"),
        remote_path("path"), deferred_reply()));
    table.add(make_command("sftp_rename", CommandKind::Async, sftp_rename, context(), text("sessionId"),
        remote_path("from"), remote_path("to"), deferred_reply()));
    table.add(make_command("sftp_replace", CommandKind::Async, sftp_replace, context(), text("sessionId"),
        remote_path("from"), remote_path("to"), deferred_reply()));
    table.add(make_command("sftp_delete", CommandKind::Async, sftp_delete, context(), text("sessionId"),
        remote_path_list("paths"), deferred_reply()));
    // Has no deferred_reply(), in line with the handler, which returns its result itself.
    table.add(make_command("sftp_transfer", CommandKind::Async, sftp_transfer, context(), text("sessionId"),
        text("transferId"), Keyed<&read_direction_arg> { "direction" },
        Keyed<&read_transfer_items_arg> { "items" }, Keyed<&read_conflict_arg> { "conflict" }));
    table.add(make_command("sftp_transfer_cancel", CommandKind::Sync, sftp_transfer_cancel,
        managed<&App::sftp_sessions>(), text("transferId")));
    // Transfers hold their session too, so a release of the registry alone would leave them running.
    table.add_session_end(stop_sftp_sessions);
    table.add_start(start_partial_journal);
}
