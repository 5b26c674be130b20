// Pushes framed messages through a byte channel of the real transport (the bridge's pipe, the
// web-process extension, the page script's Channel) into a page, and prints:
//   (a) the page channel's throughput,
//   (b) the same messages from the same kind of pipe into the same kind of page by the plainest path
//       there is: a web-process module of the benchmark's own reading each message with blocking reads
//       straight into a fresh Uint8Array and calling the page with it (reference_extension.cpp),
//   (c) a plain reader process taking the same writes from the same kind of pipe, for scale,
// for 64 KiB messages and for the band messages of a 1920 x 1080 VNC update, with (a)/(b). A shared
// machine's load drifts and jumps within seconds, so each row keeps one page of each kind open, runs
// them in turns (a b, then b a), many pairs after a warm-up pair, and gives the ratio of the two
// sides' medians: a run now and then slowed by half or more, on either side, does not move it. Also
// the median round trip of a 100-byte message from the back-end write to the page handler and back,
// an upper bound of the one-way time. Needs a display (run.sh starts Xvfb).
#include "page_host.h"
#include "shell/bridge/pipe_channel.h"
#include "vnc/vnc_frame.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <map>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr char const* page = "<!doctype html><title>start</title><script type=module src=/bench.js></script>";

// The page counts what arrives, from a channel or from the reference module, and names each end in
// its title ("ended 1", "ended 2", ...); a fresh bulk channel per run, announced to the back end. An
// echo channel acknowledges each message through a message handler of the benchmark's own.
constexpr char const* script = R"js(
const ipc = window.__VANTOREL_IPC__
window.received = 0
let ends = 0
const ended = () => { document.title = `ended ${++ends}` }
window.newBulk = () => {
  window.received = 0
  const bulk = new ipc.Channel((message) => { window.received += message.length })
  bulk.onend = ended
  JSON.stringify(bulk)
  return bulk.id
}
window.echo = new ipc.Channel(() => window.webkit.messageHandlers.bench.postMessage(0))
window.referenceMessage = (message) => { window.received += message.length }
window.referenceEnded = ended
JSON.stringify(window.echo)
document.title = `ready ${window.echo.id}`
)js";

std::map<std::string, std::string> pages()
{
    return { { "/index.html", page }, { "/bench.js", script } };
}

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
    PipeChannelWriter writer { UniqueFd(fds[1]) };
    write_messages(writer, size, count);
    ::waitpid(child, nullptr, 0);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The pipe as the bridge makes it for a channel.
constexpr int channel_pipe_bytes = 1 << 20;

double mibs(std::size_t bytes, Clock::time_point start)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0)
        / std::chrono::duration<double>(Clock::now() - start).count();
}

// One page, loaded once, that takes run after run: through a fresh page channel each or, with the
// reference module loaded, through a fresh pipe read by that module.
class Receiver {
public:
    explicit Receiver(bool reference)
        : m_reference(reference)
        , m_host(reference ? std::make_unique<PageHost>(pages(), CHANNEL_REFERENCE_DIR)
                           : std::make_unique<PageHost>(pages()))
    {
        m_host->load("app://localhost/index.html");
        m_host->wait_for_title([](std::string_view t) { return t.starts_with("ready "); });
    }

    // MiB/s of one run of `count` messages of `size` bytes, from the first write to the page's end.
    double run(std::size_t size, std::size_t count)
    {
        std::string const end = "ended " + std::to_string(++m_runs);
        auto const ended = [&](std::string_view t) { return t == end; };
        std::size_t const bytes = size * count;
        double rate = 0;
        if (m_reference) {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0)
                return 0;
            (void)::fcntl(fds[1], F_SETPIPE_SZ, channel_pipe_bytes);
            (void)m_host->evaluate("window.received = 0");
            GUnixFDList* sent = g_unix_fd_list_new_from_array(&fds[0], 1);
            auto const start = Clock::now();
            webkit_web_view_send_message_to_page(m_host->view(),
                webkit_user_message_new_with_fd_list("bench.reference-pipe", g_variant_new_uint32(0), sent),
                nullptr, nullptr, nullptr);
            g_object_unref(sent);
            PipeChannelWriter writer { UniqueFd(fds[1]) };
            std::thread sender([&] { write_messages(writer, size, count); });
            m_host->wait_for_title(ended, std::chrono::seconds(300));
            rate = mibs(bytes, start);
            sender.join();
        } else {
            auto const id = static_cast<std::uint32_t>(std::stoul(m_host->evaluate("window.newBulk()")));
            auto writer = m_host->bridge().open_channel("main", id);
            auto const start = Clock::now();
            std::thread sender([&] { write_messages(**writer, size, count); });
            m_host->wait_for_title(ended, std::chrono::seconds(300));
            rate = mibs(bytes, start);
            sender.join();
        }
        std::string const received = m_host->evaluate("window.received");
        if (received != std::to_string(bytes))
            std::fprintf(stderr, "the %s received %s bytes instead of %zu\n",
                m_reference ? "reference" : "page", received.c_str(), bytes);
        return rate;
    }

private:
    bool m_reference;
    std::unique_ptr<PageHost> m_host;
    int m_runs = 0;
};

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    std::size_t const middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double echo_median_ms()
{
    PageHost host(pages());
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
    // The VNC frame path sends a full-screen update as bands of whole rows of at most
    // frame_band_bytes of pixels, each a raw rectangle: a 9-byte head (type, x, y, width, height)
    // and the RGBA pixels. At 1920 pixels a row that is 68 rows a band.
    constexpr std::size_t frame_message = 9 + (frame_band_bytes / (1920 * 4)) * 1920 * 4;
    constexpr int pairs = 21;
    for (Case const& c : { Case { "64 KiB messages", 64 * 1024, 4096 },
             Case { "1920x1080 VNC band messages", frame_message, 512 } }) {
        Receiver page(false);
        Receiver reference(true);
        (void)page.run(c.size, c.count);
        (void)reference.run(c.size, c.count);
        std::vector<double> channel;
        std::vector<double> plainest;

        for (int pair = 0; pair < pairs; ++pair) {
            // Turn about which goes first, so that neither always follows the other.
            double a = 0;
            double b = 0;
            if (pair % 2 == 0) {
                a = page.run(c.size, c.count);
                b = reference.run(c.size, c.count);
            } else {
                b = reference.run(c.size, c.count);
                a = page.run(c.size, c.count);
            }
            channel.push_back(a);
            plainest.push_back(b);
        }
        double const plain = static_cast<double>(c.size * c.count) / (1024.0 * 1024.0)
            / plain_reader_seconds(c.size, c.count);
        std::printf("%s (%zu MiB a run, %zu bytes each), median of %d pairs after a warm-up pair:\n", c.label,
            (c.size * c.count) >> 20, c.size, pairs);
        std::printf("  page channel:              %8.1f MiB/s\n", median(channel));
        std::printf("  plainest pipe into page:   %8.1f MiB/s (the same bytes, read straight into arrays)\n",
            median(plainest));
        std::printf("  plain pipe reader process: %8.1f MiB/s\n", plain);
        std::printf("  ratio channel / plainest pipe into page: %.3f (target 0.8)\n",
            median(channel) / median(plainest));
    }
    std::printf(
        "100-byte message, write to page handler and back, median: %.3f ms (target for one way: 1 ms)\n",
        echo_median_ms());
    return 0;
}
