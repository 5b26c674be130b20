// The control against xrdp with xorgxrdp, which the shadow server cannot stand in for: the clipboard
// and display control. Sessions log on as the SSH tests' local test user.
#include "../rdp_test_support.h"

#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The session manager listens on the loopback address "localhost" names first, which may be ::1.
bool session_manager_listens()
{
    if (port_open(3350))
        return true;
    int fd = socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 address {};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(3350);
    address.sin6_addr = in6addr_loopback;
    bool const open = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return open;
}

struct TestUser {
    std::string name;
    std::string password;
    std::filesystem::path home;
};

std::optional<TestUser> test_user()
{
    TestUser user;
    std::ifstream(VANTOREL_SSH_TEST_USER_FILE) >> user.name >> user.password;
    if (user.name.empty())
        return std::nullopt;
    passwd const* entry = getpwnam(user.name.c_str());
    if (!entry)
        return std::nullopt;
    user.home = entry->pw_dir;
    return user;
}

// xrdp and its session manager on loopback with configurations of their own. The session's window
// manager is a script in the user's home that records its display and process id, so the session
// can be ended by ending it. xrdp finds the session manager at the port of the system's sesman.ini
// (3350), so these tests never run side by side.
class XrdpServer {
public:
    XrdpServer(std::filesystem::path const& dir, TestUser const& user)
        : m_dir(dir)
        , m_wm(user.home / "startwm.sh")
    {
        std::filesystem::create_directories(dir / "session");
        chmod((dir / "session").c_str(), 0777);
        chmod(dir.c_str(), 0755);
        if (session_manager_listens()) {
            problem = "another xrdp session manager listens on port 3350";
            return;
        }
        auto cert = Child::start({ "sh", "-c",
            "exec openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=localhost -days 1 -keyout \"$0\" "
            "-out \"$1\" 2>/dev/null",
            (dir / "key.pem").string(), (dir / "cert.pem").string() });
        for (int i = 0; i < 600 && !cert.finished(); ++i)
            usleep(50'000);
        port = free_port();
        std::ofstream(dir / "sesman.ini")
            << "[Globals]\nListenAddress=127.0.0.1\nListenPort=3350\n"
            << "EnableUserWindowManager=true\nUserWindowManager=startwm.sh\n"
            << "DefaultWindowManager=/bin/false\nReconnectScript=/bin/true\n"
            << "[Security]\nAllowRootLogin=false\nMaxLoginRetry=4\nAlwaysGroupCheck=false\n"
            << "RestrictOutboundClipboard=none\nRestrictInboundClipboard=none\n"
            << "[Sessions]\nX11DisplayOffset=60\nMaxSessions=10\nKillDisconnected=true\n"
            << "DisconnectedTimeLimit=0\nIdleTimeLimit=0\nPolicy=Default\n"
            << "[Logging]\nLogFile=" << (dir / "sesman.log").string()
            << "\nLogLevel=INFO\nEnableSyslog=false\n"
            << "[Xorg]\nparam=/usr/lib/xorg/Xorg\nparam=-config\nparam=xrdp/xorg.conf\n"
            << "param=-noreset\nparam=-nolisten\nparam=tcp\nparam=-logfile\n"
            << "param=.xorgxrdp.%s.log\n"
            << "[Chansrv]\nFuseMountName=thinclient_drives\nFileUmask=077\n"
            << "[ChansrvLogging]\nLogLevel=INFO\nEnableSyslog=false\n[SessionVariables]\n";
        std::ofstream(dir / "xrdp.ini")
            << "[Globals]\nini_version=1\nfork=false\nport=tcp://127.0.0.1:" << port
            << "\nsecurity_layer=tls\ncrypt_level=high\ncertificate=" << (dir / "cert.pem").string()
            << "\nkey_file=" << (dir / "key.pem").string()
            << "\nssl_protocols=TLSv1.2, TLSv1.3\nautorun=Xorg\nallow_channels=true\n"
            << "max_bpp=32\nnew_cursors=true\nuse_fastpath=both\n"
            << "[Logging]\nLogFile=" << (dir / "xrdp.log").string() << "\nLogLevel=INFO\nEnableSyslog=false\n"
            << "[Channels]\nrdpdr=false\nrdpsnd=false\ndrdynvc=true\ncliprdr=true\n"
            << "rail=false\nxrdpvr=false\n"
            << "[Xorg]\nname=Xorg\nlib=libxup.so\nusername=ask\npassword=ask\n"
            << "ip=127.0.0.1\nport=-1\ncode=20\n";
        std::ofstream(m_wm) << "#!/bin/sh\necho \"$DISPLAY $$\" > " << (dir / "session" / "started").string()
                            << "\nexec sleep 100000\n";
        chmod(m_wm.c_str(), 0755);
        chown(m_wm.c_str(), getpwnam(user.name.c_str())->pw_uid, static_cast<gid_t>(-1));
        m_xauthority = user.home / ".Xauthority";

        m_sesman = Child::start({ "xrdp-sesman", "--nodaemon", "--config", (dir / "sesman.ini").string() });
        m_xrdp = Child::start({ "xrdp", "--nodaemon", "--config", (dir / "xrdp.ini").string() });
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(port_open(port) && session_manager_listens()) && std::chrono::steady_clock::now() < deadline)
            usleep(50'000);
        if (!port_open(port) || !session_manager_listens())
            problem = "xrdp or its session manager did not start";
    }

    ~XrdpServer()
    {
        // Ending the window manager ends the session, its X server and its channel server.
        if (auto session = started(); session && session->second > 0)
            kill(session->second, SIGTERM);
        m_xrdp.stop();
        m_sesman.stop();
        std::error_code ignored;
        std::filesystem::remove(m_wm, ignored);
    }

    // The session's display and window manager once the session runs.
    std::optional<std::pair<std::string, pid_t>> started() const
    {
        std::ifstream file(m_dir / "session" / "started");
        std::string display;
        pid_t pid = 0;
        if (!(file >> display >> pid))
            return std::nullopt;
        return std::pair { display, pid };
    }

    // The keyboard layouts the clients named, in the order they connected, as xrdp logs them.
    std::vector<std::string> client_layouts() const
    {
        std::ifstream file(m_dir / "xrdp.log");
        std::vector<std::string> layouts;
        std::string const mark = "keylayout:[";
        for (std::string line; std::getline(file, line);) {
            if (auto at = line.find(mark); at != std::string::npos)
                layouts.push_back(line.substr(at + mark.size(), line.find(']', at) - at - mark.size()));
        }
        return layouts;
    }

    std::vector<std::string> session_env() const
    {
        return { "DISPLAY=" + started().value_or(std::pair { std::string(), 0 }).first,
            "XAUTHORITY=" + m_xauthority.string() };
    }

    std::string problem;
    int port = 0;

private:
    std::filesystem::path m_dir;
    std::filesystem::path m_wm;
    std::filesystem::path m_xauthority;
    Child m_sesman;
    Child m_xrdp;
};

// Runs a program on the session's display to its end, keeping the main loop going, and gives its output.
class XrdpTest : public FreeRdpControlTest {
protected:
    void SetUp() override
    {
        FreeRdpControlTest::SetUp();
        auto user = test_user();
        if (!user)
            GTEST_SKIP() << "xrdp sessions log on as the local test user, which only root can create";
        m_user = *user;
        // The session's window manager, running as the test user, reports into the test's folder.
        chmod(dir.c_str(), 0755);
        m_server.emplace(dir / "xrdp", m_user);
        ASSERT_EQ(m_server->problem, "");
    }

    void TearDown() override
    {
        // The session reports into the test's folder, which goes with the fixture's tear-down.
        m_server.reset();
        FreeRdpControlTest::TearDown();
    }

    void connect_session()
    {
        configure(m_server->port, false);
        ASSERT_TRUE(control->put("DesktopWidth", std::int32_t { 800 }));
        ASSERT_TRUE(control->put("DesktopHeight", std::int32_t { 600 }));
        log_on(m_user.name, m_user.password);
        ASSERT_TRUE(connect_accepting());
        ASSERT_TRUE(run_until([&] { return m_server->started().has_value(); }))
            << "the xrdp session did not start";
    }

    std::string run_on_session(std::vector<std::string> args)
    {
        auto child = Child::start(std::move(args), m_server->session_env(), true);
        std::string output;
        run_until(
            [&] {
                output += child.read_output();
                return child.finished();
            },
            10);
        return output + child.read_output();
    }

    TestUser m_user;
    std::optional<XrdpServer> m_server;
};

TEST_F(XrdpTest, SharesClipboardTextBothWays)
{
    connect_session();
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);

    // Copied here, pasted there: the session asks for the text when it is pasted. xrdp's bridge
    // hands on the Windows form's CR LF line ends as they came.
    gtk_clipboard_set_text(clipboard, "von hier\nzweite Zeile äöü", -1);
    std::string pasted;
    EXPECT_TRUE(run_until([&] {
        pasted = run_on_session({ "xclip", "-selection", "clipboard", "-o" });
        return pasted == "von hier\r\nzweite Zeile äöü";
    })) << testing::PrintToString(pasted);

    // Copied there, pasted here.
    auto file = dir / "remote.txt";
    std::ofstream(file) << "von dort\nnoch eine € Zeile";
    auto owner = Child::start(
        { "xclip", "-selection", "clipboard", "-quiet", "-i", file.string() }, m_server->session_env());
    std::string received;
    EXPECT_TRUE(run_until([&] {
        gchar* text = gtk_clipboard_wait_for_text(clipboard);
        received = text ? text : "";
        g_free(text);
        return received == "von dort\nnoch eine € Zeile";
    })) << received;
}

TEST_F(XrdpTest, ADisplayUpdateResizesTheSession)
{
    connect_session();
    std::string info;
    auto resized = [&] {
        info = run_on_session({ "xdpyinfo" });
        return info.find("1024x768 pixels") != std::string::npos;
    };
    EXPECT_FALSE(resized());
    // The display channel comes up after the log-on; until then an update has nowhere to go.
    for (int round = 0; round < 15 && !resized(); ++round) {
        ASSERT_TRUE(control->call("UpdateSessionDisplaySettings",
            rdp_arguments(std::uint32_t { 1024 }, std::uint32_t { 768 }, std::uint32_t { 1024 },
                std::uint32_t { 768 }, std::uint32_t { 0 }, std::uint32_t { 100 }, std::uint32_t { 100 })));
        run_until(resized, 2);
    }
    EXPECT_TRUE(resized()) << info;
}

// xrdp maps the keys by the layout the client names: the control names the display's, as xfreerdp
// on the same display does, never none (0), which xrdp reads as US.
TEST_F(XrdpTest, NamesTheDisplaysKeyboardLayoutAsXfreerdpDoes)
{
    configure(m_server->port, false);
    ASSERT_TRUE(connect_accepting());
    ASSERT_TRUE(run_until([&] { return m_server->client_layouts().size() == 1; }));
    auto reference = Child::start({ "xfreerdp", "/v:127.0.0.1:" + std::to_string(m_server->port),
        "/cert:ignore", "/sec:tls", "/u:nobody", "/p:none" });
    ASSERT_TRUE(run_until([&] { return m_server->client_layouts().size() == 2; }))
        << "xfreerdp did not reach xrdp";
    reference.stop();
    auto const layouts = m_server->client_layouts();
    EXPECT_NE(layouts[0], "0x00000000");
    EXPECT_EQ(layouts[0], layouts[1]);
}

// The layout is the display's at each connect: one set after the first connection of the run is the
// one the next connection names.
TEST_F(XrdpTest, NamesTheLayoutSetSinceThePreviousConnection)
{
    auto set_layout = [&](char const* layout) {
        auto child = Child::start({ "setxkbmap", "-layout", layout });
        return run_until([&] { return child.finished(); }, 10);
    };
    ASSERT_TRUE(set_layout("us")) << "setxkbmap did not end";
    configure(m_server->port, false);
    ASSERT_TRUE(connect_accepting());
    ASSERT_TRUE(run_until([&] { return m_server->client_layouts().size() == 1; }));
    ASSERT_TRUE(set_layout("de")) << "setxkbmap did not end";
    make_control();
    configure(m_server->port, false);
    ASSERT_TRUE(connect_accepting());
    ASSERT_TRUE(run_until([&] { return m_server->client_layouts().size() == 2; }));
    set_layout("us");
    EXPECT_EQ(m_server->client_layouts(), (std::vector<std::string> { "0x00000409", "0x00000407" }));
}

} // namespace

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
