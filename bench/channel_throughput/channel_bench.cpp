// Pushes framed messages through a byte channel of the real transport (the bridge's pipe, the
// web-process extension, the page script's Channel) into a page, and prints, from one run:
//   (a) the page channel's throughput,
//   (b) a plain reader process taking the same writes from the same kind of pipe,
//   (c) the page alone putting the same messages into arrays of their own, which every channel message
//       must be: the ceiling of any transport into the page,
// for 64 KiB messages and for 8,294,400-byte messages (one 1920 x 1080 RGBA frame), with (a)/(c); and
// the median round trip of a 100-byte message from the back-end write to the page handler and back, an
// upper bound of the one-way time. Needs a display (run.sh starts Xvfb).
#include "page_host.h"
#include "shell/bridge/pipe_channel.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr char const* page = "<!doctype html><title>start</title><script type=module src=/bench.js></script>";

// The page counts what arrives; ownArrays(size, bytes) measures (c); an echo channel acknowledges each
// message through a message handler of the benchmark's own.
constexpr char const* script = R"js(
const ipc = window.__VANTOREL_IPC__
window.channelBytes = 0
window.ended = false
window.bulk = new ipc.Channel((message) => { window.channelBytes += message.length })
window.bulk.onend = () => { window.ended = true; document.title = 'ended' }
window.echo = new ipc.Channel(() => window.webkit.messageHandlers.bench.postMessage(0))
window.ownArraysMiBs = (size, total) => {
  const source = new Uint8Array(Math.max(size, 1 << 20))
  let copied = 0
  const start = performance.now()
  while (copied < total) {
    for (let at = 0; at + size <= source.length && copied < total; at += size) copied += source.slice(at, at + size).length
  }
  return copied / (1024 * 1024) / ((performance.now() - start) / 1000)
}
JSON.stringify([window.bulk, window.echo])
document.title = `ready ${window.bulk.id} ${window.echo.id}`
)js";

void write_messages(ChannelWriter& writer, std::size_t size, std::size_t count)
{
    std::vector<std::uint8_t> message(size, 0x5a);
    for (std::size_t i = 0; i < count; ++i) {
        if (!writer.send(message))
            return;
    }
    writer.end();
}

double plain_reader_seconds(std::size_t size, std::size_t count)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return 0;
    (void)::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[1]);
        std::vector<char> buffer(1 << 20);
        while (::read(fds[0], buffer.data(), buffer.size()) > 0) { }
        ::_exit(0);
    }
    ::close(fds[0]);
    auto start = Clock::now();
    PipeChannelWriter writer(fds[1]);
    write_messages(writer, size, count);
    ::waitpid(child, nullptr, 0);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Figures {
    double channel_mibs;
    double plain_mibs;
    double own_arrays_mibs;
};

Figures measure(std::size_t size, std::size_t count)
{
    PageHost host({ { "/index.html", page }, { "/bench.js", script } });
    g_signal_connect(host.content_manager(), "script-message-received::bench",
        G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {}), nullptr);
    webkit_user_content_manager_register_script_message_handler(host.content_manager(), "bench");
    host.load("app://localhost/index.html");
    std::string title = host.wait_for_title([](std::string_view t) { return t.starts_with("ready "); });
    std::uint32_t const bulk = static_cast<std::uint32_t>(std::stoul(title.substr(6)));

    auto writer = host.bridge().open_channel("main", bulk);
    auto start = Clock::now();
    std::thread sender([&] { write_messages(**writer, size, count); });
    host.wait_for_title([](std::string_view t) { return t == "ended"; }, std::chrono::seconds(300));
    double const seconds = std::chrono::duration<double>(Clock::now() - start).count();
    sender.join();
    double const mib = static_cast<double>(size * count) / (1024.0 * 1024.0);
    std::string const received = host.evaluate("window.channelBytes");
    if (received != std::to_string(size * count))
        std::fprintf(stderr, "the page received %s bytes instead of %zu\n", received.c_str(), size * count);
    double const own = std::stod(host.evaluate(
        "window.ownArraysMiBs(" + std::to_string(size) + ", " + std::to_string(size * count) + ")"));
    return { mib / seconds, mib / plain_reader_seconds(size, count), own };
}

double echo_median_ms()
{
    PageHost host({ { "/index.html", page }, { "/bench.js", script } });
    int acknowledged = 0;
    g_signal_connect(host.content_manager(), "script-message-received::bench",
        G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer count) {
            ++*static_cast<int*>(count);
        }),
        &acknowledged);
    webkit_user_content_manager_register_script_message_handler(host.content_manager(), "bench");
    host.load("app://localhost/index.html");
    std::string title = host.wait_for_title([](std::string_view t) { return t.starts_with("ready "); });
    std::uint32_t const echo = static_cast<std::uint32_t>(std::stoul(title.substr(title.rfind(' ') + 1)));
    auto writer = host.bridge().open_channel("main", echo);
    std::vector<std::uint8_t> keystroke(100, 'x');
    std::vector<double> times;
    for (int i = 0; i < 300; ++i) {
        int const before = acknowledged;
        auto start = Clock::now();
        if (!(*writer)->send(keystroke))
            break;
        host.run_until([&] { return acknowledged > before; });
        // The first answers include the page settling.
        if (i >= 50)
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    if (times.empty())
        return -1;
    std::ranges::sort(times);
    return times[times.size() / 2];
}

} // namespace

int main()
{
    std::signal(SIGPIPE, SIG_IGN);
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    struct Case {
        char const* label;
        std::size_t size;
        std::size_t count;
    };
    for (Case const& c :
        { Case { "64 KiB messages", 64 * 1024, 4096 }, Case { "1920x1080 RGBA frames", 8294400, 48 } }) {
        Figures f = measure(c.size, c.count);
        std::printf("%s (%zu MiB):\n", c.label, (c.size * c.count) >> 20);
        std::printf("  page channel:      %8.1f MiB/s\n", f.channel_mibs);
        std::printf("  plain pipe reader: %8.1f MiB/s\n", f.plain_mibs);
        std::printf("  page, own arrays:  %8.1f MiB/s (the ceiling: the page copying each message)\n",
            f.own_arrays_mibs);
        std::printf("  ratio channel / own arrays: %.3f (target 0.8)\n", f.channel_mibs / f.own_arrays_mibs);
    }
    std::printf(
        "100-byte message, write to page handler and back, median: %.3f ms (target for one way: 1 ms)\n",
        echo_median_ms());
    return 0;
}
