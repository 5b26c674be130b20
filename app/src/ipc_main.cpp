// vantorel-ipc: the command layer without windows. One JSON request per line on standard input, one
// line per reply, event or channel message on standard output. The data directory comes from
// VANTOREL_DATA_DIR. At the end of input it exits once every pending reply is written.

#include "commands/catalogue.h"
#include "commands/dispatcher.h"
#include "gobject/guard_callback.h"
#include "handle/freer.h"
#include "harness/request_line.h"
#include "harness/stdout_host.h"
#include "protector/secret_service_protector.h"
#include "secure/thread_residue.h"
#include "secure/wiping_allocator.h"
#include "state/app.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <glib.h>
#include <memory>
#include <sodium.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A line of input on its way to the UI thread: ordinary heap memory, wiped when it is released. A line
// merely passes its secrets through, and guarded pages would cost a mapping each, which fails while
// a command has used up the address space and would end the reader.
using InputLine = std::vector<char, WipingAllocator<char>>;

// UI thread only: the loop, the lines and the count of unanswered calls.
struct Harness {
    App* app = nullptr;
    StdoutHost* host = nullptr;
    GMainLoop* loop = nullptr;
    std::size_t pending = 0;
    bool input_ended = false;

    void quit_when_done()
    {
        if (input_ended && pending == 0)
            g_main_loop_quit(loop);
    }

    void handle_line(InputLine& line)
    {
        auto request = parse_request_line(std::string_view(line.data(), line.size()));
        sodium_memzero(line.data(), line.size());
        if (!request) {
            std::fprintf(stderr, "vantorel-ipc: line ignored: %s\n", request.error().c_str());
            return;
        }
        Responder responder(
            [this, id = request->id_json](CommandReply reply) {
                host->write_reply(id, reply);
                --pending;
                quit_when_done();
            },
            g_main_loop_get_context(loop));
        // From here on the call is answered on every path, a command that throws included.
        ++pending;
        dispatch_command(*app,
            CommandCall(std::move(request->cmd), std::move(request->args), "main", std::move(responder),
                std::move(request->duplicates)));
    }
};

struct LineTask {
    Harness* harness;
    std::optional<InputLine> line; // none: the input has ended
};

gboolean run_line_task(gpointer data)
{
    auto& task = *static_cast<LineTask*>(data);
    if (!task.line) {
        // The end of input is the harness's quit: every session ends at once, so that an open still
        // connecting answers instead of keeping the harness alive.
        task.harness->app->end_sessions();
        task.harness->input_ended = true;
        task.harness->quit_when_done();
        return G_SOURCE_REMOVE;
    }
    // A line that throws before it becomes a call is dropped like a line that is not a request; the
    // command rows answer whatever throws in a command.
    guard_callback([&] { task.harness->handle_line(*task.line); });
    scrub_thread_residue();
    return G_SOURCE_REMOVE;
}

void free_line_task(gpointer data)
{
    delete static_cast<LineTask*>(data);
}

void hand_line(Harness* harness, GMainContext* context, std::string_view line)
{
    if (line.empty())
        return;
    g_main_context_invoke_full(context, G_PRIORITY_DEFAULT, run_line_task,
        new LineTask { harness, InputLine(line.begin(), line.end()) }, free_line_task);
}

// Reader thread: hands each line to the UI thread in order. Standard input is read here into a
// buffer that is wiped, not through stdio or iostreams, whose buffers and growing line strings keep
// the last requests (typed passwords among them) in memory after they are handled.
void read_input(Harness* harness, GMainContext* context)
{
    constexpr std::size_t chunk = 64 * 1024;
    InputLine pending;
    for (;;) {
        std::size_t const used = pending.size();
        pending.resize(used + chunk);
        // The lines handed on are wiped; what copying them left on this stack and in the registers
        // would stay there while the thread waits for more.
        scrub_thread_residue();
        ssize_t const got = ::read(STDIN_FILENO, pending.data() + used, chunk);
        if (got < 0 && errno == EINTR) {
            pending.resize(used);
            continue;
        }
        pending.resize(used + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got <= 0)
            break;
        std::size_t start = 0;
        for (std::size_t i = used; i < pending.size(); ++i) {
            if (pending[i] != '\n')
                continue;
            hand_line(harness, context, std::string_view(pending.data() + start, i - start));
            start = i + 1;
        }
        std::size_t const left = pending.size() - start;
        std::copy(pending.begin() + static_cast<std::ptrdiff_t>(start), pending.end(), pending.begin());
        // Shrinking keeps the storage: the bytes behind the kept rest are wiped by hand.
        sodium_memzero(pending.data() + left, pending.size() - left);
        pending.resize(left);
    }
    hand_line(harness, context, std::string_view(pending.data(), pending.size()));
    sodium_memzero(pending.data(), pending.size());
    g_main_context_invoke_full(
        context, G_PRIORITY_DEFAULT, run_line_task, new LineTask { harness, std::nullopt }, free_line_task);
}

// Test seams: VANTOREL_IPC_CLOCK (seconds since 1970) fixes the time the backup names carry,
// VANTOREL_IPC_FAIL_RESTORE_OPEN makes the opening of a restored database fail, and
// VANTOREL_IPC_KILL_AT kills the harness (SIGKILL, as a crash) when a restore reaches the step of that
// name. The program itself has none of them.
void install_backup_seams(BackupSeams& seams)
{
    if (char const* step = std::getenv("VANTOREL_IPC_KILL_AT"))
        seams.reached = [step = std::string(step)](std::string_view reached) {
            if (reached == step)
                ::raise(SIGKILL);
        };
    if (char const* clock = std::getenv("VANTOREL_IPC_CLOCK")) {
        auto const fixed = std::chrono::system_clock::time_point(std::chrono::seconds(std::atoll(clock)));
        seams.now = [fixed] { return fixed; };
    }
    if (std::getenv("VANTOREL_IPC_FAIL_RESTORE_OPEN") != nullptr)
        seams.open_restored = [](std::filesystem::path const&) -> Result<Store> {
            return std::unexpected(CoreError::db("opening refused by the test harness"));
        };
}

} // namespace

int main()
{
    std::unique_ptr<GMainLoop, Freer<g_main_loop_unref>> loop(g_main_loop_new(nullptr, FALSE));
    GMainContext* context = g_main_loop_get_context(loop.get());
    // This thread owns the UI context, so replies made here are written at once.
    g_main_context_acquire(context);

    StdoutHost host(STDOUT_FILENO);
    SecretServiceProtector protector;
    auto app = App::create(host, protector, data_directory(), build_command_table(), context);
    if (!app) {
        std::fprintf(stderr, "%s\n", core_error_text(app.error()).c_str());
        return 101;
    }

    install_backup_seams((*app)->backup_seams());

    Harness harness { app->get(), &host, loop.get() };
    std::thread reader(read_input, &harness, context);
    g_main_loop_run(loop.get());
    reader.join();
    g_main_context_release(context);
    return 0;
}
