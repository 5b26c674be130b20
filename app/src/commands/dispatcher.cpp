#include "commands/dispatcher.h"

#include "state/app.h"

#include <asio/post.hpp>
#include <fmt/format.h>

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
    // Nothing is decoded before the task starts: the task reads the parameters and answers.
    asio::post(app.pool(), [&app, row, call = std::move(call)]() mutable { row->run(app, call); });
    return true;
}
