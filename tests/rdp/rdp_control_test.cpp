#include "rdp/freerdp_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// A port that was free a moment ago on 127.0.0.1.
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

pid_t spawn(std::vector<std::string> args, std::vector<std::string> env_extra = {})
{
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e)
        env_text.emplace_back(*e);
    for (auto& e : env_extra)
        env_text.push_back(e);
    std::vector<char*> envp;
    for (auto& e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return 0;
    return pid;
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// The shadow server (TLS, no log-on) sharing an Xvfb of its own.
class ShadowServer {
public:
    ShadowServer()
    {
        m_display = ":" + std::to_string(100 + getpid() % 800);
        m_xvfb = spawn({ "Xvfb", m_display, "-screen", "0", "800x600x24", "-nolisten", "tcp" });
        port = free_port();
        m_server = spawn(
            { "freerdp-shadow-cli", "/port:" + std::to_string(port), "/bind-address:127.0.0.1", "-auth" },
            { "DISPLAY=" + m_display });
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!port_open(port) && std::chrono::steady_clock::now() < deadline)
            g_usleep(50'000);
        ready = port_open(port);
    }
    ~ShadowServer()
    {
        stop(m_server);
        stop(m_xvfb);
    }

    int port = 0;
    bool ready = false;

private:
    std::string m_display;
    pid_t m_xvfb = 0;
    pid_t m_server = 0;
};

class FreeRdpControlTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto pattern = (std::filesystem::temp_directory_path() / "vantorel-rdp-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(m_window), 900, 700);
        m_overlay = gtk_overlay_new();
        gtk_container_add(GTK_CONTAINER(m_overlay), gtk_label_new("page"));
        gtk_container_add(GTK_CONTAINER(m_window), m_overlay);
        gtk_widget_show_all(m_window);
        FreeRdpPlace place;
        place.overlay = GTK_OVERLAY(m_overlay);
        place.window = GTK_WINDOW(m_window);
        place.config_dir = m_dir / "rdp";
        auto created = create_freerdp_control(place, { 0, 0, 640, 480 });
        ASSERT_TRUE(created);
        control = *created;
        ASSERT_TRUE(control->advise([this](RdpControlEvent& event) {
            events.push_back({ event.dispid, event.argument });
        }));
    }

    void TearDown() override
    {
        if (control) {
            (void)control->call("Disconnect", {});
            control->unadvise();
            control->destroy_window();
            control.reset();
        }
        join_freerdp_workers(std::chrono::seconds(10));
        gtk_widget_destroy(m_window);
        std::filesystem::remove_all(m_dir);
    }

    void configure(int port, bool nla)
    {
        ASSERT_TRUE(control->put("Server", std::string("127.0.0.1")));
        ASSERT_TRUE(control->put("DesktopWidth", std::int32_t { 640 }));
        ASSERT_TRUE(control->put("DesktopHeight", std::int32_t { 480 }));
        auto advanced = control->get("AdvancedSettings9");
        ASSERT_TRUE(advanced);
        auto& settings = *std::get<std::shared_ptr<RdpObject>>(*advanced);
        ASSERT_TRUE(settings.put("RDPPort", std::int32_t { port }));
        ASSERT_TRUE(settings.put("EnableCredSspSupport", nla));
        ASSERT_TRUE(settings.put("MaxReconnectAttempts", std::int32_t { 1 }));
    }

    // Runs the main loop until the predicate holds or 30 seconds pass.
    bool run_until(std::function<bool()> done)
    {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            g_main_context_iteration(nullptr, FALSE) || (g_usleep(5'000), true);
        return done();
    }

    bool has_event(std::int32_t dispid) const
    {
        return std::ranges::any_of(events, [&](auto const& e) { return e.first == dispid; });
    }

    // The certificate question, when one is shown.
    GtkDialog* question() const
    {
        GList* all = gtk_window_list_toplevels();
        GtkDialog* found = nullptr;
        for (GList* item = all; item; item = item->next)
            if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
                found = GTK_DIALOG(item->data);
        g_list_free(all);
        return found;
    }

    std::shared_ptr<RdpControl> control;
    std::vector<std::pair<std::int32_t, std::optional<std::int32_t>>> events;

private:
    std::filesystem::path m_dir;
    GtkWidget* m_window = nullptr;
    GtkWidget* m_overlay = nullptr;
};

TEST_F(FreeRdpControlTest, AClosedPortEndsWithReason516)
{
    configure(free_port(), false);
    ASSERT_TRUE(control->call("Connect", {}));
    ASSERT_TRUE(run_until([&] { return has_event(4); }));
    EXPECT_EQ(events.front().first, 1);
    EXPECT_EQ(events.back(), (std::pair<std::int32_t, std::optional<std::int32_t>> { 4, 516 }));
    auto description
        = control->call("GetErrorDescription", rdp_arguments(std::uint32_t { 516 }, std::uint32_t { 0 }));
    ASSERT_TRUE(description);
    EXPECT_FALSE(rdp_value_to_text(*description).value_or("").empty());
}

TEST_F(FreeRdpControlTest, AsksAboutAnUnknownCertificateThenConnects)
{
    ShadowServer server;
    ASSERT_TRUE(server.ready) << "the shadow server did not start";
    configure(server.port, false);
    ASSERT_TRUE(control->call("Connect", {}));
    ASSERT_TRUE(run_until([&] { return question() != nullptr || has_event(4); }));
    GtkDialog* dialog = question();
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Remotedesktop: Serverzertifikat prüfen");
    gchar* text = nullptr;
    g_object_get(dialog, "text", &text, nullptr);
    EXPECT_EQ(
        std::string(text), "Das Zertifikat von 127.0.0.1:" + std::to_string(server.port) + " ist unbekannt.");
    g_free(text);
    gtk_dialog_response(dialog, GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(run_until([&] { return has_event(2) || has_event(4); }));
    EXPECT_TRUE(has_event(2));
    EXPECT_FALSE(has_event(4));
    auto connected = control->get("Connected");
    ASSERT_TRUE(connected);
    EXPECT_EQ(rdp_value_to_int32(*connected), 1);

    // Disconnect raises its own end at once, with reason 1.
    ASSERT_TRUE(control->call("Disconnect", {}));
    EXPECT_EQ(events.back(), (std::pair<std::int32_t, std::optional<std::int32_t>> { 4, 1 }));
}

TEST_F(FreeRdpControlTest, RefusingTheCertificateEndsWithReason1)
{
    ShadowServer server;
    ASSERT_TRUE(server.ready) << "the shadow server did not start";
    configure(server.port, false);
    ASSERT_TRUE(control->call("Connect", {}));
    ASSERT_TRUE(run_until([&] { return question() != nullptr || has_event(4); }));
    ASSERT_NE(question(), nullptr);
    gtk_dialog_response(question(), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(run_until([&] { return has_event(4); }));
    EXPECT_EQ(events.back(), (std::pair<std::int32_t, std::optional<std::int32_t>> { 4, 1 }));
    EXPECT_FALSE(has_event(2));
}

} // namespace

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
