#include "rdp_test_support.h"

#include "fixtures/row_label.h"

#include <freerdp/settings.h>

#include <algorithm>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using row_label::PrintTo;

Display& shared_display()
{
    static Display display(800, 600);
    return display;
}

bool contains(std::string const& text, std::string const& part)
{
    return text.find(part) != std::string::npos;
}

std::shared_ptr<RdpObject> settings_object(RdpControl& control, char const* name)
{
    auto value = control.get(name);
    return value ? std::get<std::shared_ptr<RdpObject>>(*value) : nullptr;
}

// The properties as put by the session code become FreeRDP's settings; unset ones keep the defaults
// the control gives them.
TEST_F(FreeRdpControlTest, MakesFreeRdpSettingsFromItsProperties)
{
    auto settings = freerdp_control_settings(*control);
    ASSERT_TRUE(settings);
    EXPECT_EQ(freerdp_settings_get_uint32(settings.get(), FreeRDP_ServerPort), 3389u);
    EXPECT_TRUE(freerdp_settings_get_bool(settings.get(), FreeRDP_NlaSecurity));
    EXPECT_TRUE(freerdp_settings_get_bool(settings.get(), FreeRDP_RedirectClipboard));
    EXPECT_TRUE(freerdp_settings_get_bool(settings.get(), FreeRDP_AudioPlayback));
    EXPECT_FALSE(freerdp_settings_get_bool(settings.get(), FreeRDP_DeviceRedirection));
    EXPECT_FALSE(freerdp_settings_get_bool(settings.get(), FreeRDP_GatewayEnabled));
    EXPECT_EQ(freerdp_settings_get_uint32(settings.get(), FreeRDP_AutoReconnectMaxRetries), 20u);
    EXPECT_EQ(freerdp_settings_get_string(settings.get(), FreeRDP_Username), nullptr);
    EXPECT_FALSE(freerdp_settings_get_bool(settings.get(), FreeRDP_ConsoleSession));

    auto advanced = settings_object(*control, "AdvancedSettings9");
    auto transport = settings_object(*control, "TransportSettings4");
    ASSERT_TRUE(advanced && transport);
    ASSERT_TRUE(control->put("Server", std::string("rdp.example.test")));
    ASSERT_TRUE(control->put("UserName", std::string("anna")));
    ASSERT_TRUE(control->put("Domain", std::string("NORD")));
    ASSERT_TRUE(control->put("DesktopWidth", std::int32_t { 1600 }));
    ASSERT_TRUE(control->put("DesktopHeight", std::int32_t { 900 }));
    ASSERT_TRUE(control->put("ColorDepth", std::int32_t { 16 }));
    ASSERT_TRUE(advanced->put("RDPPort", std::int32_t { 3390 }));
    ASSERT_TRUE(advanced->put("ClearTextPassword", SecretString("geheim-1")));
    ASSERT_TRUE(advanced->put("EnableCredSspSupport", false));
    ASSERT_TRUE(advanced->put("RedirectClipboard", false));
    ASSERT_TRUE(advanced->put("RedirectDrives", true));
    ASSERT_TRUE(advanced->put("RedirectPrinters", true));
    ASSERT_TRUE(advanced->put("AudioRedirectionMode", std::int32_t { 2 }));
    ASSERT_TRUE(advanced->put("EnableAutoReconnect", false));
    ASSERT_TRUE(advanced->put("MaxReconnectAttempts", std::int32_t { 7 }));
    ASSERT_TRUE(advanced->put("ConnectToAdministerServer", true));
    ASSERT_TRUE(transport->put("GatewayHostname", std::string("gw.example.test")));
    ASSERT_TRUE(transport->put("GatewayUsageMethod", std::int32_t { 1 }));
    ASSERT_TRUE(transport->put("GatewayProfileUsageMethod", std::int32_t { 1 }));
    ASSERT_TRUE(transport->put("GatewayCredSharing", std::int32_t { 1 }));

    settings = freerdp_control_settings(*control);
    ASSERT_TRUE(settings);
    auto text = [&](size_t id) {
        char const* value = freerdp_settings_get_string(settings.get(), id);
        return std::string(value ? value : "<none>");
    };
    EXPECT_EQ(text(FreeRDP_ServerHostname), "rdp.example.test");
    EXPECT_EQ(freerdp_settings_get_uint32(settings.get(), FreeRDP_ServerPort), 3390u);
    EXPECT_EQ(text(FreeRDP_Username), "anna");
    EXPECT_EQ(text(FreeRDP_Domain), "NORD");
    EXPECT_EQ(text(FreeRDP_Password), "geheim-1");
    EXPECT_EQ(freerdp_settings_get_uint32(settings.get(), FreeRDP_DesktopWidth), 1600u);
    EXPECT_EQ(freerdp_settings_get_uint32(settings.get(), FreeRDP_DesktopHeight), 900u);
    EXPECT_EQ(freerdp_settings_get_uint32(settings.get(), FreeRDP_ColorDepth), 16u);
    EXPECT_FALSE(freerdp_settings_get_bool(settings.get(), FreeRDP_NlaSecurity));
    EXPECT_TRUE(freerdp_settings_get_bool(settings.get(), FreeRDP_TlsSecurity));
    EXPECT_FALSE(freerdp_settings_get_bool(settings.get(), FreeRDP_RdpSecurity));
    EXPECT_FALSE(freerdp_settings_get_bool(settings.get(), FreeRDP_IgnoreCertificate));
    EXPECT_FALSE(freerdp_settings_get_bool(settings.get(), FreeRDP_AutoAcceptCertificate));
    EXPECT_EQ(text(FreeRDP_ConfigPath), (dir / "rdp").string());
    EXPECT_FALSE(freerdp_settings_get_bool(settings.get(), FreeRDP_RedirectClipboard));
    EXPECT_FALSE(freerdp_settings_get_bool(settings.get(), FreeRDP_AudioPlayback));
    EXPECT_FALSE(freerdp_settings_get_bool(settings.get(), FreeRDP_AutoReconnectionEnabled));
    EXPECT_EQ(freerdp_settings_get_uint32(settings.get(), FreeRDP_AutoReconnectMaxRetries), 7u);
    EXPECT_TRUE(freerdp_settings_get_bool(settings.get(), FreeRDP_ConsoleSession));
    EXPECT_TRUE(freerdp_settings_get_bool(settings.get(), FreeRDP_DeviceRedirection));
    EXPECT_TRUE(freerdp_settings_get_bool(settings.get(), FreeRDP_RedirectPrinters));
    auto* drive = reinterpret_cast<RDPDR_DRIVE*>(freerdp_device_collection_find(settings.get(), "home"));
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(std::string(drive->Path), g_get_home_dir());
    EXPECT_TRUE(freerdp_settings_get_bool(settings.get(), FreeRDP_GatewayEnabled));
    EXPECT_EQ(text(FreeRDP_GatewayHostname), "gw.example.test");
    EXPECT_EQ(freerdp_settings_get_uint32(settings.get(), FreeRDP_GatewayUsageMethod), 1u);
    EXPECT_TRUE(freerdp_settings_get_bool(settings.get(), FreeRDP_GatewayUseSameCredentials));
}

TEST_F(FreeRdpControlTest, AClosedPortEndsWithReason516)
{
    configure(free_port(), false);
    ASSERT_TRUE(control->call("Connect", {}));
    ASSERT_TRUE(run_until([&] { return has_event(4); }));
    EXPECT_EQ(events.front().first, 1);
    EXPECT_EQ(events.back(), (Event { 4, 516 }));
    auto description
        = control->call("GetErrorDescription", rdp_arguments(std::uint32_t { 516 }, std::uint32_t { 0 }));
    ASSERT_TRUE(description);
    EXPECT_FALSE(rdp_value_to_text(*description).value_or("").empty());
}

// A listener on loopback whose accepted connections never hear a byte; with a backlog of 0 and two
// fillers its queue is full, so a further connect hangs in the TCP handshake.
class SilentServer {
public:
    enum class Queue { Open, Full };

    explicit SilentServer(Queue queue)
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listener, queue == Queue::Full ? 0 : 8);
        socklen_t size = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        if (queue == Queue::Open)
            return;
        for (int i = 0; i < 2; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            (void)connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            m_fillers.push_back(fd);
        }
        // The queue is full once the kernel has answered the first filler.
        pollfd wait { m_fillers.front(), POLLOUT, 0 };
        poll(&wait, 1, 5'000);
    }
    ~SilentServer()
    {
        for (int fd : m_fillers)
            close(fd);
        if (m_peer >= 0)
            close(m_peer);
        close(m_listener);
    }

    // Takes the client's connection; false when none came within the time.
    bool accept_within(int timeout_ms)
    {
        pollfd wait { m_listener, POLLIN, 0 };
        if (poll(&wait, 1, timeout_ms) <= 0)
            return false;
        m_peer = accept(m_listener, nullptr, nullptr);
        return m_peer >= 0;
    }

    // True once the client has closed its side (what it sent before is read and dropped).
    bool closed_within(int timeout_ms)
    {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        char buffer[4096];
        while (true) {
            auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd wait { m_peer, POLLIN, 0 };
            if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0)
                return false;
            if (read(m_peer, buffer, sizeof buffer) <= 0)
                return true;
        }
    }

    int port = 0;

private:
    int m_listener = -1;
    int m_peer = -1;
    std::vector<int> m_fillers;
};

// Closing a session the way the host does: "Disconnect" when the control reports a connection under
// way, then unhook, destroy the window and release it.
void close_as_host(std::shared_ptr<RdpControl>& control)
{
    auto connected = control->get("Connected");
    if (connected && rdp_value_to_int32(*connected).value_or(0) != 0)
        (void)control->call("Disconnect", {});
    control->unadvise();
    control->destroy_window();
    control.reset();
}

// A listener whose accept queue is full drops further handshakes, so a connect to it hangs until
// FreeRDP's own 15-second deadline.
TEST_F(FreeRdpControlTest, AConnectThatTimesOutEndsWithReason264)
{
    SilentServer server(SilentServer::Queue::Full);
    configure(server.port, false);
    ASSERT_TRUE(control->call("Connect", {}));
    ASSERT_TRUE(run_until([&] { return has_event(4); }, 60));
    EXPECT_EQ(events.back(), (Event { 4, 264 }));
}

enum class Stage { TcpHandshake, SilentServer, CertificateQuestion };

struct CloseCase {
    char const* label;
    Stage stage;
};

class CloseWhileConnecting : public FreeRdpControlTest, public testing::WithParamInterface<CloseCase> { };

// A close while the connection is still being made ends it at once: the end is reported with reason
// 1, the worker ends, a question still open goes, and a silent server that had accepted sees the
// connection closed.
TEST_P(CloseWhileConnecting, AbortsTheConnect)
{
    auto const stage = GetParam().stage;
    std::optional<SilentServer> silent;
    std::optional<ShadowServer> shadow;
    if (stage == Stage::CertificateQuestion) {
        ASSERT_TRUE(shared_display().ready()) << "Xvfb did not start";
        shadow.emplace(shared_display(), dir / "server");
        ASSERT_TRUE(shadow->ready) << "the shadow server did not start";
        configure(shadow->port, false);
    } else {
        silent.emplace(stage == Stage::TcpHandshake ? SilentServer::Queue::Full : SilentServer::Queue::Open);
        configure(silent->port, false);
    }
    ASSERT_TRUE(control->call("Connect", {}));
    ASSERT_TRUE(run_until([&] { return has_event(1); }));
    if (stage == Stage::SilentServer) {
        ASSERT_TRUE(silent->accept_within(10'000)) << "the control did not connect";
    }
    if (stage == Stage::CertificateQuestion) {
        ASSERT_TRUE(run_until([&] { return question() != nullptr || has_event(4); }));
        ASSERT_NE(question(), nullptr);
    }

    close_as_host(control);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), (Event { 4, 1 }));
    EXPECT_EQ(question(), nullptr);
    EXPECT_TRUE(join_freerdp_workers(std::chrono::seconds(5))) << "the worker went on";
    if (stage == Stage::SilentServer) {
        EXPECT_TRUE(silent->closed_within(5'000)) << "the connection stayed open";
    }
}

INSTANTIATE_TEST_SUITE_P(Stages, CloseWhileConnecting,
    testing::Values(CloseCase { "in_the_tcp_handshake", Stage::TcpHandshake },
        CloseCase { "waiting_for_a_silent_server", Stage::SilentServer },
        CloseCase { "during_the_certificate_question", Stage::CertificateQuestion }),
    [](auto const& info) { return std::string(info.param.label); });

TEST_F(FreeRdpControlTest, AsksAboutAnUnknownCertificateThenConnects)
{
    ASSERT_TRUE(shared_display().ready()) << "Xvfb did not start";
    ShadowServer server(shared_display(), dir / "server");
    ASSERT_TRUE(server.ready) << "the shadow server did not start";
    configure(server.port, false);
    ASSERT_TRUE(control->call("Connect", {}));
    ASSERT_TRUE(run_until([&] { return question() != nullptr || has_event(4); }));
    GtkDialog* dialog = question();
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Remotedesktop: Serverzertifikat prüfen");
    auto const text = question_text();
    EXPECT_TRUE(
        text.starts_with("Das Zertifikat von 127.0.0.1:" + std::to_string(server.port) + " ist unbekannt.\n"))
        << text;
    EXPECT_TRUE(contains(text, "\nAusgestellt für: ") && contains(text, "\nAussteller: ")
        && contains(text, "\nSHA-256: "))
        << text;
    EXPECT_FALSE(contains(text, "Bisher:")) << text;
    gtk_dialog_response(dialog, GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(run_until([&] { return has_event(2) || has_event(4); }));
    EXPECT_TRUE(has_event(2));
    EXPECT_FALSE(has_event(4));
    auto connected = control->get("Connected");
    ASSERT_TRUE(connected);
    EXPECT_EQ(rdp_value_to_int32(*connected), 1);

    // Disconnect raises its own end at once, with reason 1.
    ASSERT_TRUE(control->call("Disconnect", {}));
    EXPECT_EQ(events.back(), (Event { 4, 1 }));
}

TEST_F(FreeRdpControlTest, RefusingTheCertificateEndsWithReason1)
{
    ASSERT_TRUE(shared_display().ready()) << "Xvfb did not start";
    ShadowServer server(shared_display(), dir / "server");
    ASSERT_TRUE(server.ready) << "the shadow server did not start";
    configure(server.port, false);
    ASSERT_TRUE(control->call("Connect", {}));
    ASSERT_TRUE(run_until([&] { return question() != nullptr || has_event(4); }));
    ASSERT_NE(question(), nullptr);
    gtk_dialog_response(question(), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(run_until([&] { return has_event(4); }));
    EXPECT_EQ(events.back(), (Event { 4, 1 }));
    EXPECT_FALSE(has_event(2));
}

// An accepted certificate is stored for its host and port: the next connect asks nothing; a server
// with another certificate on that port is asked about as changed, with the stored one beside it.
TEST_F(FreeRdpControlTest, AStoredCertificateAsksNothingAndAChangedOneShowsBoth)
{
    ASSERT_TRUE(shared_display().ready()) << "Xvfb did not start";
    int const port = free_port();
    std::string first_fingerprint;
    {
        ShadowServer server(shared_display(), dir / "first", { port, "", "" });
        ASSERT_TRUE(server.ready) << "the shadow server did not start";
        configure(port, false);
        ASSERT_TRUE(control->call("Connect", {}));
        ASSERT_TRUE(run_until([&] { return question() != nullptr || has_event(4); }));
        auto const text = question_text();
        ASSERT_TRUE(contains(text, "ist unbekannt.")) << text;
        first_fingerprint = text.substr(text.find("SHA-256: ") + 9);
        gtk_dialog_response(question(), GTK_RESPONSE_ACCEPT);
        ASSERT_TRUE(run_until([&] { return has_event(2) || has_event(4); }));
        ASSERT_TRUE(has_event(2));

        make_control();
        configure(port, false);
        ASSERT_TRUE(control->call("Connect", {}));
        ASSERT_TRUE(run_until([&] { return question() != nullptr || has_event(2) || has_event(4); }));
        EXPECT_EQ(question(), nullptr) << question_text();
        ASSERT_TRUE(run_until([&] { return has_event(2) || has_event(4); }));
        EXPECT_TRUE(has_event(2));
        make_control();
    }

    ShadowServer other(shared_display(), dir / "second", { port, "", "" });
    ASSERT_TRUE(other.ready) << "the second shadow server did not start";
    configure(port, false);
    ASSERT_TRUE(control->call("Connect", {}));
    ASSERT_TRUE(run_until([&] { return question() != nullptr || has_event(4); }));
    auto const text = question_text();
    ASSERT_TRUE(
        text.starts_with("Das Zertifikat von 127.0.0.1:" + std::to_string(port) + " hat sich geändert.\n"))
        << text;
    auto const before = text.find("Bisher:\n");
    auto const now = text.find("\n\nJetzt:\n");
    ASSERT_NE(before, std::string::npos) << text;
    ASSERT_NE(now, std::string::npos) << text;
    EXPECT_TRUE(contains(text.substr(before, now - before), "SHA-256: " + first_fingerprint)) << text;
    EXPECT_FALSE(contains(text.substr(now), first_fingerprint)) << text;
    gtk_dialog_response(question(), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(run_until([&] { return has_event(4); }));
    EXPECT_EQ(events.back(), (Event { 4, 1 }));
}

struct LogOnCase {
    char const* label;
    char const* password; // null: none given
    std::pair<std::int32_t, std::optional<std::int32_t>> end;
};

class NlaLogOn : public FreeRdpControlTest, public testing::WithParamInterface<LogOnCase> { };

// With NLA the shadow server checks the log-on against its SAM file; without a password there is
// nothing to ask, so the log-on fails. The widget, asked to show from the start, shows only once the
// session is connected and hides at its end: a failed log-on never covers the page.
TEST_P(NlaLogOn, EndsAsTheLogOnDeserves)
{
    ASSERT_TRUE(shared_display().ready()) << "Xvfb did not start";
    ShadowServer server(shared_display(), dir / "server", { 0, "tester", "richtig-123" });
    ASSERT_TRUE(server.ready) << "the shadow server with NLA did not start";
    configure(server.port, true);
    if (GetParam().password)
        log_on("tester", GetParam().password);
    else
        ASSERT_TRUE(control->put("UserName", std::string("tester")));
    control->show(true);
    bool shown_early = false;
    auto watching = [&](std::function<bool()> done) {
        return [&, done] {
            shown_early = shown_early || (!has_event(2) && gtk_widget_get_visible(widget()));
            return done();
        };
    };
    ASSERT_TRUE(control->call("Connect", {}));
    ASSERT_TRUE(run_until(watching([&] { return question() != nullptr || has_event(2) || has_event(4); })));
    if (question())
        gtk_dialog_response(question(), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(run_until(watching([&] { return has_event(2) || has_event(4); })));
    EXPECT_FALSE(shown_early);
    if (GetParam().end.first == 2) {
        EXPECT_TRUE(has_event(2));
        EXPECT_FALSE(has_event(4));
        EXPECT_TRUE(gtk_widget_get_visible(widget()));
        ASSERT_TRUE(control->call("Disconnect", {}));
        EXPECT_FALSE(gtk_widget_get_visible(widget()));
    } else {
        EXPECT_FALSE(has_event(2));
        EXPECT_EQ(events.back(), GetParam().end);
        EXPECT_FALSE(gtk_widget_get_visible(widget()));
    }
}

INSTANTIATE_TEST_SUITE_P(Shadow, NlaLogOn,
    testing::Values(LogOnCase { "right", "richtig-123", { 2, std::nullopt } },
        LogOnCase { "wrong", "falsch-456", { 4, 2055 } }, LogOnCase { "none", nullptr, { 4, 2055 } }),
    [](auto const& info) { return std::string(info.param.label); });

// A server that refuses the log-on once the connection stands ends the session as a failed log-on at
// once: no working connection was lost, so nothing is tried again.
TEST_F(FreeRdpControlTest, ALogOnRefusedAfterConnectingEndsWithReason2055)
{
    ASSERT_TRUE(shared_display().ready()) << "Xvfb did not start";
    ShadowServer server(shared_display(), dir / "server", { 0, "", "", true });
    ASSERT_TRUE(server.ready) << "the shadow server did not start";
    configure(server.port, false, 20);
    log_on("niemand", "falsch-456");
    ASSERT_TRUE(control->call("Connect", {}));
    ASSERT_TRUE(run_until([&] { return question() != nullptr || has_event(4); }));
    if (question())
        gtk_dialog_response(question(), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(run_until([&] { return has_event(4); }, 20)) << "the session did not end";
    EXPECT_EQ(events.back(), (Event { 4, 2055 }));
    auto connected = control->get("Connected");
    ASSERT_TRUE(connected);
    EXPECT_EQ(rdp_value_to_int32(*connected), 0);
}

// A server that goes away after the session worked (its picture arrived) is tried again as often as
// allowed (once here), then the end is a loss.
TEST_F(FreeRdpControlTest, ALostServerEndsWithReason2308AfterReconnecting)
{
    Display display(640, 480);
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
    auto root = Child::start({ "xsetroot", "-solid", "#3366cc" }, { display.env() });
    ASSERT_TRUE(root.running()) << "xsetroot did not start";
    ShadowServer server(display, dir / "server");
    ASSERT_TRUE(server.ready) << "the shadow server did not start";
    configure(server.port, false, 1);
    ASSERT_TRUE(connect_accepting());
    control->show(true);
    ASSERT_TRUE(draws_colour(100, 100, 0x3366cc)) << "the served screen did not arrive";
    server.kill_now();
    ASSERT_TRUE(run_until([&] { return has_event(4); }, 60));
    EXPECT_EQ(events.back(), (Event { 4, 2308 }));
    auto connected = control->get("Connected");
    ASSERT_TRUE(connected);
    EXPECT_EQ(rdp_value_to_int32(*connected), 0);
}

// A session that worked stays one through its reconnects: a server that comes back but ends each
// attempt before its first picture (it refuses the log-on once connected) uses up the attempts, and
// the end is a loss, not a refused log-on.
TEST_F(FreeRdpControlTest, ASessionLostAgainAfterAReconnectEndsWithReason2308)
{
    Display display(640, 480);
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
    auto root = Child::start({ "xsetroot", "-solid", "#3366cc" }, { display.env() });
    ASSERT_TRUE(root.running()) << "xsetroot did not start";
    std::optional<ShadowServer> server(std::in_place, display, dir / "server");
    ASSERT_TRUE(server->ready) << "the shadow server did not start";
    int const attempts = 4;
    configure(server->port, false, attempts);
    log_on("niemand", "falsch-456");
    ASSERT_TRUE(connect_accepting());
    control->show(true);
    ASSERT_TRUE(draws_colour(100, 100, 0x3366cc)) << "the served screen did not arrive";

    std::size_t const before = events.size();
    int const port = server->port;
    server->kill_now();
    server.reset();
    server.emplace(display, dir / "server", ShadowServer::Options { port, "", "", true });
    ASSERT_TRUE(server->ready) << "the shadow server did not start again";
    ASSERT_TRUE(run_until([&] { return has_event(4); }, 90)) << "the session did not end";
    auto since_loss = [&](std::int32_t dispid) {
        return std::count_if(events.begin() + static_cast<std::ptrdiff_t>(before), events.end(),
            [&](Event const& event) { return event.first == dispid; });
    };
    EXPECT_GE(since_loss(2), 1) << "no attempt reached the server that came back";
    EXPECT_EQ(since_loss(1), attempts);
    EXPECT_EQ(events.back(), (Event { 4, 2308 }));
}

// The served screen reaches the widget's copy: a solid root window and a window of another colour
// over its top-left quarter.
TEST_F(FreeRdpControlTest, DrawsTheServedScreen)
{
    Display display(800, 600);
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
    auto root = Child::start({ "xsetroot", "-solid", "#3366cc" }, { display.env() });
    ASSERT_TRUE(root.running()) << "xsetroot did not start";
    auto block = Child::start(
        { "xterm", "-geometry", "40x10+0+0", "-bg", "#ff8800", "-fg", "#ff8800", "-e", "sleep", "600" },
        { display.env() });
    ShadowServer server(display, dir / "server");
    ASSERT_TRUE(server.ready) << "the shadow server did not start";
    configure(server.port, false);
    ASSERT_TRUE(control->put("DesktopWidth", std::int32_t { 800 }));
    ASSERT_TRUE(control->put("DesktopHeight", std::int32_t { 600 }));
    ASSERT_TRUE(connect_accepting());
    control->show(true);
    // The widget fills the 900 x 700 window; smart sizing scales 800 x 600 to it.
    EXPECT_TRUE(draws_colour(800, 600, 0x3366cc)) << std::hex << drawn_pixel(800, 600).value_or(0);
    EXPECT_TRUE(draws_colour(20, 40, 0xff8800)) << std::hex << drawn_pixel(20, 40).value_or(0);

    // Later updates copy only what they change: a new root colour arrives, the block stays.
    auto green = Child::start({ "xsetroot", "-solid", "#22aa44" }, { display.env() });
    ASSERT_TRUE(green.running()) << "xsetroot did not start";
    EXPECT_TRUE(draws_colour(800, 600, 0x22aa44)) << std::hex << drawn_pixel(800, 600).value_or(0);
    auto block_pixel = drawn_pixel(20, 40);
    EXPECT_TRUE(block_pixel && near_colour(*block_pixel, 0xff8800)) << std::hex << block_pixel.value_or(0);
}

// An event on the target's window from the default seat's keyboard or pointer; gdk_event_new leaves
// its time at GDK_CURRENT_TIME.
GdkEvent* new_event(GtkWidget* target, GdkEventType type, bool from_keyboard)
{
    GdkEvent* event = gdk_event_new(type);
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(target)));
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    gdk_event_set_device(event, from_keyboard ? gdk_seat_get_keyboard(seat) : gdk_seat_get_pointer(seat));
    return event;
}

// Marked as a modifier where GDK's keymap would mark it, since the picture tells a key it may hand
// back to the desktop from the modifiers held around it by that mark.
GdkEvent* key_event(GtkWidget* target, GdkEventType type, guint16 keycode, guint keyval)
{
    static constexpr guint modifiers[] = { GDK_KEY_Control_L, GDK_KEY_Control_R, GDK_KEY_Alt_L, GDK_KEY_Alt_R,
        GDK_KEY_Shift_L, GDK_KEY_Shift_R, GDK_KEY_Super_L, GDK_KEY_Super_R };
    GdkEvent* event = new_event(target, type, true);
    event->key.hardware_keycode = keycode;
    event->key.keyval = keyval;
    event->key.is_modifier = std::ranges::find(modifiers, keyval) != std::end(modifiers);
    return event;
}

GdkEvent* button_event(GtkWidget* target, GdkEventType type, double x, double y)
{
    GdkEvent* event = new_event(target, type, false);
    event->button.button = 1;
    event->button.x = x;
    event->button.y = y;
    return event;
}

GdkEvent* motion_event(GtkWidget* target, double x, double y)
{
    GdkEvent* event = new_event(target, GDK_MOTION_NOTIFY, false);
    event->motion.x = x;
    event->motion.y = y;
    return event;
}

void deliver(GtkWidget* target, GdkEvent* event)
{
    gtk_widget_event(target, event);
    gdk_event_free(event);
}

// A key and a click on the widget arrive on the served display, where xev reports them.
TEST_F(FreeRdpControlTest, AKeyAndAClickArriveOnTheServedDisplay)
{
    Display display(800, 600);
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
    auto xev = Child::start(
        { "stdbuf", "-oL", "xev", "-geometry", "800x600+0+0", "-event", "keyboard", "-event", "button" },
        { display.env() }, true);
    ASSERT_TRUE(xev.running()) << "xev did not start";
    ShadowServer server(display, dir / "server");
    ASSERT_TRUE(server.ready) << "the shadow server did not start";
    configure(server.port, false);
    ASSERT_TRUE(control->put("DesktopWidth", std::int32_t { 800 }));
    ASSERT_TRUE(control->put("DesktopHeight", std::int32_t { 600 }));
    ASSERT_TRUE(connect_accepting());
    control->show(true);
    ASSERT_TRUE(run_until([&] { return drawn_pixel(450, 350).has_value(); }));
    GtkWidget* area = widget();

    std::string seen;
    bool key = false, click = false;
    auto arrived = [&] {
        seen += xev.read_output();
        key = contains(seen, "KeyPress event") && contains(seen, "keycode 38 (keysym 0x61, a)");
        click = contains(seen, "ButtonPress event") && contains(seen, "button 1,");
        return key && click;
    };
    // Events sent before the server listens to input are lost, so they are sent again until seen.
    for (int round = 0; round < 20 && !arrived(); ++round) {
        deliver(area, motion_event(area, 450, 350));
        deliver(area, key_event(area, GDK_KEY_PRESS, 38, GDK_KEY_a));
        deliver(area, key_event(area, GDK_KEY_RELEASE, 38, GDK_KEY_a));
        deliver(area, button_event(area, GDK_BUTTON_PRESS, 450, 350));
        deliver(area, button_event(area, GDK_BUTTON_RELEASE, 450, 350));
        run_until(arrived, 2);
    }
    EXPECT_TRUE(key) << seen;
    EXPECT_TRUE(click) << seen;
    // The click landed where it was made: the widget's centre is the served screen's centre.
    auto at = seen.find("ButtonPress event");
    ASSERT_NE(at, std::string::npos);
    auto line = seen.substr(at, seen.find("state", at) - at);
    EXPECT_TRUE(contains(line, "(400,300)")) << line;
}

// The key events of xev's report as "KeyPress Control_L", in order.
std::vector<std::string> xev_keys(std::string const& report)
{
    std::vector<std::string> keys;
    for (std::size_t at = 0; (at = report.find("Key", at)) != std::string::npos;) {
        auto const kind_end = report.find(' ', at);
        std::string const kind = report.substr(at, kind_end - at);
        auto const name = report.find("(keysym ", at);
        if ((kind != "KeyPress" && kind != "KeyRelease") || name == std::string::npos) {
            at = kind_end;
            continue;
        }
        auto const from = report.find(", ", name) + 2;
        keys.push_back(kind + " " + report.substr(from, report.find(')', from) - from));
        at = from;
    }
    return keys;
}

GdkEvent* focus_event(GtkWidget* target, bool in)
{
    GdkEvent* event = new_event(target, GDK_FOCUS_CHANGE, true);
    event->focus_change.in = in;
    return event;
}

// The shadow server shows the keys it is sent on its display, where xev reports them.
class HeldKeysTest : public FreeRdpControlTest {
protected:
    void connect_with_xev(int reconnect_attempts = 1)
    {
        m_display.emplace(800, 600);
        ASSERT_TRUE(m_display->ready()) << "Xvfb did not start";
        m_xev = Child::start({ "stdbuf", "-oL", "xev", "-geometry", "800x600+0+0", "-event", "keyboard" },
            { m_display->env() }, true);
        ASSERT_TRUE(m_xev.running()) << "xev did not start";
        m_server.emplace(*m_display, dir / "server");
        ASSERT_TRUE(m_server->ready) << "the shadow server did not start";
        configure(m_server->port, false, reconnect_attempts);
        ASSERT_TRUE(control->put("DesktopWidth", std::int32_t { 800 }));
        ASSERT_TRUE(control->put("DesktopHeight", std::int32_t { 600 }));
        ASSERT_TRUE(connect_accepting());
        control->show(true);
        ASSERT_TRUE(run_until([&] { return drawn_pixel(450, 350).has_value(); }));
        ASSERT_TRUE(type_marker(38, GDK_KEY_a, "a")) << m_seen;
    }

    // Types the key until xev reports its release: events sent before the server listens are lost,
    // and a release reported after the wait would count among the next keys.
    bool type_marker(guint16 keycode, guint keyval, std::string const& name)
    {
        GtkWidget* area = widget();
        auto arrived = [&] {
            m_seen += m_xev.read_output();
            auto const keys = xev_keys(m_seen.substr(m_mark));
            return std::ranges::find(keys, "KeyRelease " + name) != keys.end();
        };
        for (int round = 0; round < 20 && !arrived(); ++round) {
            deliver(area, motion_event(area, 450, 350));
            deliver(area, key_event(area, GDK_KEY_PRESS, keycode, keyval));
            deliver(area, key_event(area, GDK_KEY_RELEASE, keycode, keyval));
            run_until(arrived, 2);
        }
        bool const seen = arrived();
        m_mark = m_seen.size();
        return seen;
    }

    // The keys xev reported since the last marker, then the next marker.
    std::vector<std::string> keys_until_marker(guint16 keycode, guint keyval, std::string const& name)
    {
        std::size_t const from = m_mark;
        EXPECT_TRUE(type_marker(keycode, keyval, name)) << m_seen;
        auto keys = xev_keys(m_seen.substr(from));
        std::erase_if(keys, [&](std::string const& key) { return key.ends_with(" " + name); });
        return keys;
    }

    std::optional<Display> m_display;
    Child m_xev;
    std::optional<ShadowServer> m_server;
    std::string m_seen;
    std::size_t m_mark = 0;
};

// Ctrl+Alt+Left gives the keyboard to the page, which then gets the releases; losing the focus
// (another window, another tab) does the same. The server must not keep the keys held.
TEST_F(HeldKeysTest, KeysHeldWhenTheKeyboardLeavesAreReleasedOnTheServer)
{
    connect_with_xev();
    GtkWidget* area = widget();
    auto press = [&](guint16 keycode, guint keyval, guint state) {
        GdkEvent* event = key_event(area, GDK_KEY_PRESS, keycode, keyval);
        event->key.state = state;
        deliver(area, event);
    };
    press(37, GDK_KEY_Control_L, 0);
    press(64, GDK_KEY_Alt_L, GDK_CONTROL_MASK);
    press(113, GDK_KEY_Left, GDK_CONTROL_MASK | GDK_MOD1_MASK);
    EXPECT_EQ(keys_until_marker(56, GDK_KEY_b, "b"),
        (std::vector<std::string> {
            "KeyPress Control_L", "KeyPress Alt_L", "KeyRelease Alt_L", "KeyRelease Control_L" }));

    press(50, GDK_KEY_Shift_L, 0);
    deliver(area, focus_event(area, false));
    deliver(area, focus_event(area, true));
    EXPECT_EQ(keys_until_marker(54, GDK_KEY_c, "c"),
        (std::vector<std::string> { "KeyPress Shift_L", "KeyRelease Shift_L" }));
}

// A lost server that comes back: the control shows the attempts as a connect under way and, once the
// server is back, the session as connected again.
TEST_F(HeldKeysTest, AServerThatComesBackIsReconnectedVisibly)
{
    connect_with_xev(20);
    int const port = m_server->port;
    std::size_t const before = events.size();
    m_server->kill_now();
    auto since_loss = [&](std::int32_t dispid) {
        return std::any_of(events.begin() + static_cast<std::ptrdiff_t>(before), events.end(),
            [&](Event const& event) { return event.first == dispid; });
    };
    ASSERT_TRUE(run_until([&] { return since_loss(1); }, 60)) << "no connecting event after the loss";
    auto state = control->get("Connected");
    ASSERT_TRUE(state);
    EXPECT_EQ(rdp_value_to_int32(*state), 2);

    ShadowServer::Options again;
    again.port = port;
    m_server.reset();
    m_server.emplace(*m_display, dir / "server", again);
    ASSERT_TRUE(m_server->ready) << "the shadow server did not start again";
    EXPECT_TRUE(run_until([&] { return since_loss(2); }, 90)) << "not connected again";
}

} // namespace

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
