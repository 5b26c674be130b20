// Pushes the same framed bytes (a) through a byte channel of the real bridge into a page that reads it
// with the page script's Channel, and (b) through a pipe read by a plain reader process, and prints
// both throughputs and their ratio. For scale it also prints (c) how fast the page alone can put the
// same bytes into arrays of their own, as every channel message must be: no transport into the page
// can beat that. Needs a display (run.sh starts Xvfb).
#include "shell/bridge/bridge.h"
#include "shell/bridge/pipe_channel.h"

#include <brotli/encode.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <list>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t message_bytes = 64 * 1024;
constexpr std::size_t total_bytes = 128u * 1024 * 1024;

std::list<std::vector<std::uint8_t>> g_streams;

void add_asset(AssetTable& table, std::string path, std::string_view content)
{
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(content.size()));
    std::size_t size = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
        reinterpret_cast<std::uint8_t const*>(content.data()), &size, out.data());
    out.resize(size);
    g_streams.push_back(std::move(out));
    table.entries.emplace(std::move(path), std::span<std::uint8_t const>(g_streams.back()));
}

constexpr char const* page = "<!doctype html><title>start</title><script type=module src=/bench.js></script>";
constexpr char const* script_head = "const MESSAGE_BYTES = ";
constexpr char const* script = R"js(
const ipc = window.__VANTOREL_IPC__
let bytes = 0
const channel = new ipc.Channel((message) => { bytes += message.length })
// (c): the same number of messages of the same size, each copied into an array of its own.
function ownArraysMiBs() {
  const source = new Uint8Array(1 << 20)
  const size = MESSAGE_BYTES
  let copied = 0
  const start = performance.now()
  while (copied < bytes) {
    for (let at = 0; at + size <= source.length && copied < bytes; at += size) copied += source.slice(at, at + size).length
  }
  return copied / (1024 * 1024) / ((performance.now() - start) / 1000)
}
channel.onend = () => { document.title = `done ${bytes} ${ownArraysMiBs().toFixed(1)}` }
channel.toJSON()
document.title = 'ready'
)js";

void write_all(ChannelWriter& writer)
{
    std::vector<std::uint8_t> message(message_bytes, 0x5a);
    for (std::size_t sent = 0; sent < total_bytes; sent += message_bytes) {
        if (!writer.send(message))
            return;
    }
    writer.end();
}

// The reference: the same writer and pipe, read by a process that only reads.
double plain_reader_seconds()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return 0;
    (void)::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[1]);
        std::vector<char> buffer(1 << 16);
        while (::read(fds[0], buffer.data(), buffer.size()) > 0) { }
        ::_exit(0);
    }
    ::close(fds[0]);
    auto start = Clock::now();
    PipeChannelWriter writer(fds[1]);
    write_all(writer);
    ::waitpid(child, nullptr, 0);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct PageRun {
    Bridge* bridge;
    GMainLoop* loop;
    Clock::time_point start;
    double seconds = 0;
    std::string title;
    std::thread writer;
};

void on_title(WebKitWebView* view, GParamSpec*, gpointer data)
{
    auto& run = *static_cast<PageRun*>(data);
    char const* title = webkit_web_view_get_title(view);
    run.title = title ? title : "";
    if (run.title == "ready") {
        run.start = Clock::now();
        run.writer = std::thread([bridge = run.bridge] {
            auto writer = bridge->open_channel("main", 1);
            if (writer)
                write_all(**writer);
        });
    } else if (run.title.starts_with("done")) {
        run.seconds = std::chrono::duration<double>(Clock::now() - run.start).count();
        g_main_loop_quit(run.loop);
    }
}

gboolean on_timeout(gpointer loop)
{
    std::fprintf(stderr, "the page did not finish\n");
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

void on_scheme(WebKitURISchemeRequest* request, gpointer bridge)
{
    static_cast<Bridge*>(bridge)->serve(request);
}

} // namespace

int main()
{
    std::signal(SIGPIPE, SIG_IGN);
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    AppContext context;
    add_asset(context.assets, "/index.html", page);
    add_asset(context.assets, "/bench.js", script_head + std::to_string(message_bytes) + script);

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    ShellWindows windows([loop] { g_main_loop_quit(loop); });
    Bridge bridge("benchbenchbenchbench", context, windows);

    WebKitWebContext* web_context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(web_context, "app", on_scheme, &bridge, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    auto* view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content, nullptr));
    bridge.attach_main_view(view, content);
    windows.create(main_window_spec, GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(windows.find("main")));

    PageRun run { &bridge, loop, {}, 0, {}, {} };
    g_signal_connect(view, "notify::title", G_CALLBACK(on_title), &run);
    g_timeout_add_seconds(120, on_timeout, loop);
    webkit_web_view_load_uri(view, "app://localhost/index.html");
    g_main_loop_run(loop);
    if (run.writer.joinable())
        run.writer.join();
    std::string done = "done " + std::to_string(total_bytes) + " ";
    if (!run.title.starts_with(done)) {
        std::fprintf(stderr, "the page read \"%s\" instead of %zu bytes\n", run.title.c_str(), total_bytes);
        return 1;
    }

    double reference = plain_reader_seconds();
    double mib = static_cast<double>(total_bytes) / (1024.0 * 1024.0);
    std::printf("page channel:      %8.1f MiB/s (%zu MiB in %.3f s)\n", mib / run.seconds, total_bytes >> 20,
        run.seconds);
    std::printf("plain pipe reader: %8.1f MiB/s (%zu MiB in %.3f s)\n", mib / reference, total_bytes >> 20,
        reference);
    std::printf("page, own arrays:  %8s MiB/s (no transport: the page copying each message)\n",
        run.title.substr(done.size()).c_str());
    std::printf("ratio: %.3f\n", reference / run.seconds);
    return 0;
}
