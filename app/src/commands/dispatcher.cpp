#include "commands/dispatcher.h"

#include "commands/command_result.h"
#include "secure/thread_residue.h"
#include "state/app.h"

#include <asio/post.hpp>
#include <fmt/format.h>
#include <memory>

bool dispatch_command(App& app, CommandCall call)
{
    auto const* row = app.commands().find(call.name);
    if (!row) {
        auto text = fmt::format("Command {} not found", call.name);
        call.responder.respond(CommandReply::failure(std::move(text)));
        return false;
    }
    if (row->kind == CommandKind::Sync) {
        row->run(app, call);
        return true;
    }
    // Nothing is decoded before the task starts: the task reads the parameters and answers. The call
    // stays reachable here until the task holds it, so a pool that cannot start or take the task
    // (threads or memory running out) still answers it.
    std::shared_ptr<CommandCall> task;
    try {
        // The call is moved only once the room for it is there.
        task = std::make_shared<CommandCall>(std::move(call));
        asio::post(app.pool(), [&app, row, task] {
            row->run(app, *task);
            // The pool thread waits for its next task with what this one left on it.
            scrub_thread_residue();
        });
    } catch (...) {
        respond_to_exception(task ? task->responder : call.responder, std::current_exception());
    }
    return true;
}
