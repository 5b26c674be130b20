/*
 * Runs real RDP servers, and the X display they share, as child processes, and drives the control
 * against them from a GTK main loop. A display has to be up before a shadow server can share it,
 * and each constructor waits for its child to report or listen, leaving an empty name or a false
 * flag when it does not. The fixture builds a window, an overlay and a control, then tests set the
 * connection values, connect and wait. Waiting on the control goes through one polling loop that
 * keeps GTK turning, because dialogs, events and drawing are checked on the same thread.
 */
#include "rdp_test_support.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// The port stays zero in the bind, so the kernel picks one, and getsockname reads it back. Closing
// the socket frees the port for the server about to be started.
int free_port()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

// This makes a full TCP connection and drops it at once, so the server under test sees a
// short-lived client for each successful probe.
bool port_open(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool const open = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return open;
}

Child Child::start(std::vector<std::string> args, std::vector<std::string> env, bool capture)
{
    int pipe_fds[2] = { -1, -1 };
    if (capture && pipe2(pipe_fds, O_CLOEXEC) != 0)
        ADD_FAILURE() << "pipe failed";
    Child child;
    child.m_process
        = ChildProcess(std::move(args), ChildProcess::Setup { .out = pipe_fds[1], .env = std::move(env) });
    // The parent must give up its copy of the write end. While it held one, reads would never
    // reach end of file after the child exits.
    if (pipe_fds[1] >= 0)
        close(pipe_fds[1]);
    child.m_out = pipe_fds[0];
    return child;
}

Child::Child(Child&& other) noexcept
    : m_process(std::move(other.m_process))
    , m_out(std::exchange(other.m_out, -1))
    , m_pending(std::move(other.m_pending))
{
}

Child& Child::operator=(Child&& other) noexcept
{
    // The child held so far is ended before the new one is taken over. Without the self check,
    // assigning a handle to itself would end its own child.
    if (this != &other) {
        stop();
        m_process = std::move(other.m_process);
        m_out = std::exchange(other.m_out, -1);
        m_pending = std::move(other.m_pending);
    }
    return *this;
}

Child::~Child()
{
    stop();
}

std::string Child::read_output()
{
    // Text that read_line fetched beyond its line comes first, so mixing the two readers keeps the
    // output in order.
    std::string text = std::exchange(m_pending, {});
    if (m_out < 0)
        return text;
    char buffer[4096];
    pollfd fd { m_out, POLLIN, 0 };
    while (poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN)) {
        ssize_t const got = read(m_out, buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// Reads arrive in chunks, not lines: if "a\nb" comes in one read, this returns "a" and keeps "b"
// for the next call. A last line without a line feed is not returned, but stays in m_pending,
// where read_output picks it up.
std::optional<std::string> Child::read_line(int timeout_ms)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        if (auto end = m_pending.find('\n'); end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return line;
        }
        // The remaining time is worked out anew each round, so a child that dribbles out partial
        // lines cannot stretch the deadline. The buffer is searched first, so a line already held
        // is returned even with a timeout of 0.
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (m_out < 0 || left.count() <= 0)
            return std::nullopt;
        pollfd fd { m_out, POLLIN, 0 };
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            return std::nullopt;
        char buffer[4096];
        ssize_t const got = read(m_out, buffer, sizeof buffer);
        if (got <= 0)
            return std::nullopt;
        m_pending.append(buffer, static_cast<std::size_t>(got));
    }
}

bool Child::finished()
{
    return !m_process.running() || m_process.wait(std::chrono::milliseconds(0));
}

void Child::kill_now()
{
    m_process.kill_now();
}

void Child::stop()
{
    // Resetting the descriptor lets the destructor run after an explicit stop without closing a
    // number that may since belong to another file.
    if (m_out >= 0) {
        close(m_out);
        m_out = -1;
    }
    m_process.stop();
}

Display::Display(int width, int height)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    // -displayfd takes a descriptor number of the child: give it one that survives the exec.
    int const keep = dup(fds[1]);
    m_server = Child::start({ "Xvfb", "-displayfd", std::to_string(keep), "-screen", "0",
        std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp", "-noreset" });
    // Both write ends are closed here, so if Xvfb exits without reporting, the read below sees end
    // of file at once instead of waiting out the timeout.
    close(keep);
    close(fds[1]);
    std::string number;
    pollfd fd { fds[0], POLLIN, 0 };
    char c = 0;
    // Xvfb writes its display number and a line feed, so "7\n" becomes ":7". The 20 seconds apply
    // to each byte, not to the whole number.
    while (poll(&fd, 1, 20'000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number.push_back(c);
    close(fds[0]);
    if (!number.empty())
        name = ":" + number;
}

ShadowServer::ShadowServer(Display const& display, std::filesystem::path const& config, Options options)
{
    std::filesystem::create_directories(config);
    port = options.port ? options.port : free_port();
    std::vector<std::string> args { "freerdp-shadow-cli", "/port:" + std::to_string(port),
        "/bind-address:127.0.0.1" };
    if (options.check_log_on_after_connecting) {
        args.push_back("/sec:tls");
    } else if (options.user.empty()) {
        args.push_back("-auth");
        args.push_back("/sec:tls");
    } else {
        args.push_back("-auth");
        auto sam = config / "sam";
        auto hash = Child::start(
            { "winpr-hash", "-u", options.user, "-p", options.password, "-f", "sam" }, {}, true);
        auto line = hash.read_line(10'000);
        if (!line)
            return;
        // The temporary stream is closed at the end of this statement, so the hash is on disk
        // before the server starts.
        std::ofstream(sam) << *line << "\n";
        args.push_back("/sec:nla");
        args.push_back("/sam-file:" + sam.string());
    }
    m_server = Child::start(
        args, { display.env(), "XDG_CONFIG_HOME=" + config.string(), "HOME=" + config.string() });
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!port_open(port) && std::chrono::steady_clock::now() < deadline)
        usleep(50'000);
    // The loop also ends on the deadline, so the port is probed once more to tell the two cases
    // apart.
    ready = port_open(port);
}

void FreeRdpControlTest::SetUp()
{
    auto pattern = (std::filesystem::temp_directory_path() / "vantorel-rdp-XXXXXX").string();
    // mkdtemp replaces the X characters in place, which is why the pattern is a writable string
    // and is read again afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 900, 700);
    overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), gtk_label_new("page"));
    gtk_container_add(GTK_CONTAINER(window), overlay);
    gtk_widget_show_all(window);
    make_control();
}

void FreeRdpControlTest::make_control()
{
    if (control) {
        (void)control->call("Disconnect", {});
        control->unadvise();
        control->destroy_window();
        control.reset();
    }
    events.clear();
    FreeRdpPlace place;
    place.overlay = GTK_OVERLAY(overlay);
    place.window = GTK_WINDOW(window);
    place.config_dir = dir / "rdp";
    auto created = create_freerdp_control(place, { 0, 0, 640, 480 });
    ASSERT_TRUE(created);
    control = *created;
    // Events already on their way when the control goes still arrive; they are dropped then.
    if (m_alive)
        *m_alive = false;
    // Each control gets its own flag, and the handler holds a share of it. A late event from an
    // old control finds false there, even after the new flag is true, and does not touch the
    // fixture.
    m_alive = std::make_shared<bool>(true);
    ASSERT_TRUE(control->advise([this, alive = m_alive](RdpControlEvent& event) {
        if (*alive)
            events.push_back({ event.dispid, event.argument });
    }));
}

void FreeRdpControlTest::TearDown()
{
    // Cleared before disconnecting, so events caused by the tear-down are not recorded. The
    // workers are then joined before the window and the folder go.
    if (m_alive)
        *m_alive = false;
    if (control) {
        (void)control->call("Disconnect", {});
        control->unadvise();
        control->destroy_window();
        control.reset();
    }
    join_freerdp_workers(std::chrono::seconds(10));
    gtk_widget_destroy(window);
    std::filesystem::remove_all(dir);
}

void FreeRdpControlTest::configure(int port, bool nla, int reconnect_attempts)
{
    ASSERT_TRUE(control->put("Server", std::string("127.0.0.1")));
    ASSERT_TRUE(control->put("DesktopWidth", std::int32_t { 640 }));
    ASSERT_TRUE(control->put("DesktopHeight", std::int32_t { 480 }));
    auto advanced = control->get("AdvancedSettings9");
    ASSERT_TRUE(advanced);
    // This refers into the object held by the result above, which must stay in scope while the
    // settings are written.
    auto& settings = *std::get<std::shared_ptr<RdpObject>>(*advanced);
    ASSERT_TRUE(settings.put("RDPPort", std::int32_t { port }));
    ASSERT_TRUE(settings.put("EnableCredSspSupport", nla));
    ASSERT_TRUE(settings.put("MaxReconnectAttempts", std::int32_t { reconnect_attempts }));
}

void FreeRdpControlTest::log_on(std::string const& user, std::string const& password)
{
    ASSERT_TRUE(control->put("UserName", user));
    auto advanced = control->get("AdvancedSettings9");
    ASSERT_TRUE(advanced);
    ASSERT_TRUE(
        std::get<std::shared_ptr<RdpObject>>(*advanced)->put("ClearTextPassword", SecretString(password)));
}

bool FreeRdpControlTest::run_until(std::function<bool()> done, int seconds)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The iteration does not block: it returns false when nothing was ready, and only then does
    // the loop sleep 5 ms. The predicate runs every round and once more at the end, so it must
    // bear repeated calls.
    while (!done() && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, FALSE) || (g_usleep(5'000), true);
    return done();
}

bool FreeRdpControlTest::has_event(std::int32_t dispid) const
{
    return std::ranges::any_of(events, [&](auto const& e) { return e.first == dispid; });
}

GtkDialog* FreeRdpControlTest::question() const
{
    GList* all = gtk_window_list_toplevels();
    GtkDialog* found = nullptr;
    for (GList* item = all; item; item = item->next)
        if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
            found = GTK_DIALOG(item->data);
    // Only the list belongs to the caller, not the windows in it.
    g_list_free(all);
    return found;
}

std::string FreeRdpControlTest::question_text() const
{
    GtkDialog* dialog = question();
    if (!dialog)
        return {};
    gchar* text = nullptr;
    gchar* secondary = nullptr;
    g_object_get(dialog, "text", &text, "secondary-text", &secondary, nullptr);
    std::string whole = std::string(text ? text : "") + "\n" + (secondary ? secondary : "");
    g_free(text);
    g_free(secondary);
    return whole;
}

bool FreeRdpControlTest::connect_accepting()
{
    if (!control->call("Connect", {}))
        return false;
    // A certificate that needs no question leads straight to event 2, and a failed attempt to
    // event 4, so waiting for the dialog alone could run into the timeout. Events recorded since
    // the last make_control count too, so a second connection needs a fresh control.
    if (!run_until([&] { return question() != nullptr || has_event(2) || has_event(4); }))
        return false;
    if (GtkDialog* dialog = question())
        gtk_dialog_response(dialog, GTK_RESPONSE_ACCEPT);
    return run_until([&] { return has_event(2) || has_event(4); }) && has_event(2);
}

GtkWidget* FreeRdpControlTest::widget() const
{
    GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
    GtkWidget* found = nullptr;
    for (GList* item = children; item; item = item->next)
        if (GTK_IS_DRAWING_AREA(item->data))
            found = GTK_WIDGET(item->data);
    g_list_free(children);
    return found;
}

std::optional<std::uint32_t> FreeRdpControlTest::drawn_pixel(int x, int y) const
{
    GtkWidget* area = widget();
    if (!area)
        return std::nullopt;
    int const width = gtk_widget_get_allocated_width(area);
    int const height = gtk_widget_get_allocated_height(area);
    // GTK reports a size of 1 by 1 before the first layout, which counts as not drawn yet.
    if (width <= 1 || height <= 1 || x >= width || y >= height)
        return std::nullopt;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(area, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    // Rows are stride bytes apart, which cairo may pad beyond four bytes per pixel.
    auto const* row = cairo_image_surface_get_data(surface)
        + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface);
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, row + x * 4, 4);
    cairo_surface_destroy(surface);
    // RGB24 keeps each pixel in a native-endian 32-bit word whose top byte is undefined, so it is
    // masked off.
    return pixel & 0xFFFFFF;
}

// Channels are compared as signed numbers, since an unsigned difference would wrap. Against
// 0x102030, 0x182030 is 8 off in red and passes, while 0x192030 is 9 off and fails.
bool near_colour(std::uint32_t a, std::uint32_t b)
{
    for (int shift : { 0, 8, 16 })
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 8)
            return false;
    return true;
}

// The widget is drawn afresh each round, and a missing pixel counts as not yet, so this can be
// called before the picture arrives.
bool FreeRdpControlTest::draws_colour(int x, int y, std::uint32_t colour)
{
    return run_until([&] {
        auto pixel = drawn_pixel(x, y);
        return pixel && near_colour(*pixel, colour);
    });
}
