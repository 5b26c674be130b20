/*
 * Checks telnet sessions against two servers: a real telnetd with a shell, and one inside the test
 * that sends chosen bytes and lets the client's answers be compared exactly. Bytes from the server
 * can lead to an answer or to output on the session's channel, while typed text and resizes go in
 * through the harness's IPC. These routes aren't ordered against each other, so where the order
 * matters a test waits for a marker on one before it uses the other.
 */
#include "fixtures/unresolvable_host.h"
#include "term_harness.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Bytes = std::string;

Json open_args(std::string const& session_id, std::string const& connection_id, int channel, int cols = 120,
    int rows = 40)
{
    return Json { { "sessionId", session_id }, { "connectionId", connection_id }, { "login", nullptr },
        { "cols", cols }, { "rows", rows }, { "onData", "__CHANNEL__:" + std::to_string(channel) } };
}

// inetutils telnetd behind socat on a free loopback port; its shell runs as the local test user.
TEST(TelnetD, RunsAShellWithTheTerminalTypeAndWindowSize)
{
    std::string user;
    std::ifstream(VANTOREL_SSH_TEST_USER_FILE) >> user;
    if (user.empty())
        GTEST_SKIP() << "the shell of telnetd runs as the local test user, which only root can create";
    auto const port = free_port();
    ChildProcess socat(
        { "socat", "-d", "-d", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
            "EXEC:/usr/sbin/telnetd -h -E /bin/sh,su=" + user },
        ChildProcess::ReadyText { "listening on" });
    ASSERT_TRUE(socat.running());

    TermHarness term;
    auto const id = term.connection("telnet", " 127.0.0.1 ", port);
    ASSERT_TRUE(term.ipc.call("telnet_open", open_args("t", id, 1)).is_null());
    ASSERT_EQ(term.state("t")["state"], "connected");
    // The echoed command still has $TERM unexpanded, so the first expected text can only come from
    // the shell itself. stty prints rows before columns, hence "40 120" for 120 columns.
    term.write("t", "echo \"<$TERM>\"; stty size; id -un\n");
    EXPECT_TRUE(term.wait_output(1, "<xterm-256color>")) << term.output(1);
    EXPECT_TRUE(term.wait_output(1, "40 120")) << term.output(1);
    EXPECT_TRUE(term.wait_output(1, user + "\r\n")) << term.output(1);
    term.ipc.call("term_resize", Json { { "sessionId", "t" }, { "cols", 100 }, { "rows", 30 } });
    term.write("t", "stty size\n");
    EXPECT_TRUE(term.wait_output(1, "30 100")) << term.output(1);
    auto const from = term.ipc.other_lines().size();
    term.write("t", "exit\n");
    EXPECT_EQ(term.state("t", from).dump(), R"({"sessionId":"t","state":"disconnected","message":null})");
    EXPECT_FALSE(
        term.ipc.wait_for([](Json const& l) { return l.value("channel", -1) == 1 && l.contains("end"); }, 10s)
            .is_null());
}

// A server in the test, one connection at a time: it sends exactly what a case needs.
class ScriptedServer {
public:
    // Binding to port 0 lets the kernel choose a free port, which getsockname then writes back
    // into the same address.
    ScriptedServer()
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(m_listener, 4), 0);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
    }
    ~ScriptedServer()
    {
        if (m_peer >= 0)
            close(m_peer);
        close(m_listener);
    }
    std::uint16_t port() const { return m_port; }

    bool accept_one()
    {
        pollfd entry { m_listener, POLLIN, 0 };
        if (poll(&entry, 1, 20'000) != 1)
            return false;
        m_peer = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        return m_peer >= 0;
    }
    // MSG_NOSIGNAL turns a write to a closed connection into a failed assertion instead of a
    // SIGPIPE that would end the test program.
    void send(Bytes const& bytes)
    {
        ASSERT_EQ(
            ::send(m_peer, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    // One read: what a single write of the client brings (loopback keeps it whole).
    Bytes read_once()
    {
        pollfd entry { m_peer, POLLIN, 0 };
        if (poll(&entry, 1, 20'000) != 1)
            return {};
        std::array<char, 65536> chunk {};
        auto const got = ::recv(m_peer, chunk.data(), chunk.size(), 0);
        return got > 0 ? Bytes(chunk.data(), static_cast<std::size_t>(got)) : Bytes {};
    }
    // Reads until `count` bytes have come.
    Bytes read_exactly(std::size_t count)
    {
        Bytes got;
        while (got.size() < count) {
            auto const more = read_once();
            if (more.empty())
                break;
            got += more;
        }
        return got;
    }
    void close_peer()
    {
        close(m_peer);
        m_peer = -1;
    }

private:
    int m_listener = -1;
    int m_peer = -1;
    std::uint16_t m_port = 0;
};

// The explicit length keeps the zero byte, which would otherwise end the text. The frame is IAC
// SB, option 24, IS, the name, IAC SE.
Bytes const terminal_type_is = Bytes("\xFF\xFA\x18\x00", 4) + "XTERM-256COLOR\xFF\xF0";
// Each size is two bytes, high one first: 100 by 30 gives 00 64 00 1E. A byte of 255 isn't doubled
// here, so a test with one has to spell its bytes out.
Bytes naws(int cols, int rows)
{
    return Bytes("\xFF\xFA\x1F", 3) + static_cast<char>(cols >> 8) + static_cast<char>(cols & 0xFF)
        + static_cast<char>(rows >> 8) + static_cast<char>(rows & 0xFF) + "\xFF\xF0";
}

class TelnetScripted : public testing::Test {
protected:
    void SetUp() override
    {
        auto const id = term.connection("telnet", "127.0.0.1", server.port());
        ASSERT_TRUE(term.ipc.call("telnet_open", open_args("s", id, 7)).is_null());
        ASSERT_TRUE(server.accept_one());
        ASSERT_EQ(term.state("s")["state"], "connected");
    }

    // Every input message before it has been handled once the server reads the marker.
    void sync_input(std::string const& marker)
    {
        // Bytes still unread on the server would come ahead of the marker and fail the comparison,
        // so this also shows that the earlier messages sent nothing.
        term.write("s", marker);
        ASSERT_EQ(server.read_exactly(marker.size()), marker);
    }

    ScriptedServer server;
    TermHarness term;
};

TEST_F(TelnetScripted, AnswersTheNegotiationByteForByte)
{
    struct Step {
        Bytes sent;
        Bytes replied;
    };
    // The client accepts the server's echo and go-ahead suppression (WILL is answered with DO),
    // refuses binary mode with DONT and declines to echo itself with WONT. The terminal type is
    // offered and then sent on request. Texts with a zero byte need the explicit length.
    Step const steps[] = {
        { "\xFF\xFB\x01\xFF\xFB\x03", "\xFF\xFD\x01\xFF\xFD\x03" },
        { Bytes("\xFF\xFB\x00", 3), Bytes("\xFF\xFE\x00", 3) },
        { "\xFF\xFD\x01", "\xFF\xFC\x01" },
        { "\xFF\xFD\x18\xFF\xFA\x18\x01\xFF\xF0", "\xFF\xFB\x18" + terminal_type_is },
        // A repeat is answered again.
        { "\xFF\xFB\x01", "\xFF\xFD\x01" },
    };
    for (auto const& step : steps) {
        server.send(step.sent);
        EXPECT_EQ(server.read_exactly(step.replied.size()), step.replied);
    }
    // Negotiation alone sent nothing to the view.
    EXPECT_EQ(term.output(7), "");
}

TEST_F(TelnetScripted, SendsTheWindowSizeOnceAgreedAndAfterEachResize)
{
    // Before the server asks, a resize sends nothing but is kept.
    term.ipc.call("term_resize", Json { { "sessionId", "s" }, { "cols", 100 }, { "rows", 30 } });
    // Without the marker the server's request could overtake the resize, and the answer would
    // carry 120 by 40.
    sync_input("a");
    server.send("\xFF\xFD\x1F");
    EXPECT_EQ(server.read_once(), "\xFF\xFB\x1F" + naws(100, 30)) << "not one write";
    term.ipc.call("term_resize", Json { { "sessionId", "s" }, { "cols", 255 }, { "rows", 0 } });
    // 255 is the telnet escape byte, so the column byte FF goes out doubled and the message has 10
    // bytes instead of 9.
    EXPECT_EQ(server.read_exactly(10), Bytes("\xFF\xFA\x1F\x00\xFF\xFF\x00\x00\xFF\xF0", 10));
}

TEST_F(TelnetScripted, ASplitCommandIsAnsweredOnceAndIacIacIsOneByte)
{
    server.send("a\xFF");
    // Without this wait both pieces could arrive in one read, and the command would not be split.
    ASSERT_TRUE(term.wait_output(7, "a"));
    // The literals are split because b and c are hex digits and would be taken into the escapes
    // before them.
    server.send("\xFB\x01"
                "b\xFF\xFF"
                "c");
    ASSERT_TRUE(term.wait_output(7,
        "ab\xFF"
        "c"))
        << term.output(7);
    server.send("\xFF\xFD\x03");
    // The first three bytes answer the split command; a second answer to it would stand before the
    // reply to the new request.
    EXPECT_EQ(server.read_exactly(6), "\xFF\xFD\x01\xFF\xFB\x03");
    EXPECT_EQ(term.output(7),
        "ab\xFF"
        "c");
}

TEST_F(TelnetScripted, AnOverLongSubnegotiationIsIgnoredToItsEnd)
{
    server.send("\xFF\xFA\x18\x01" + Bytes(5000, 'x') + "\xFF\xF0" + "ok");
    ASSERT_TRUE(term.wait_output(7, "ok"));
    // A new request serves as a probe: had the long subnegotiation been answered, that answer
    // would be read first.
    server.send("\xFF\xFD\x03");
    EXPECT_EQ(server.read_exactly(3), "\xFF\xFB\x03") << "the cut subnegotiation was answered";
    EXPECT_EQ(term.output(7), "ok");
}

TEST_F(TelnetScripted, TypedTextGoesOutAsItComesAndAServerCloseDisconnects)
{
    // The exact comparison shows that CR LF and the two UTF-8 bytes of the last letter go out
    // unchanged.
    sync_input("ls -l\r\nä");
    auto const from = term.ipc.other_lines().size();
    server.close_peer();
    EXPECT_EQ(term.state("s", from)["state"], "disconnected");
}

TEST(TelnetOpen, FailsWithoutHostOrListener)
{
    TermHarness term;
    auto const blank = term.connection("telnet", "  ", nullptr);
    // A blank host is refused in the reply to the call, whereas a failed connection or lookup,
    // further down, replies null and reports the error as a state event.
    EXPECT_EQ(term.ipc.call("telnet_open", open_args("b", blank, 1)),
        "Für diese Verbindung ist kein Host eingetragen.");

    auto const port = free_port();
    auto const refused = term.connection("telnet", "127.0.0.1", port);
    ASSERT_TRUE(term.ipc.call("telnet_open", open_args("r", refused, 2)).is_null());
    EXPECT_EQ(term.state("r").dump(),
        Json({ { "sessionId", "r" }, { "state", "error" },
                 { "message",
                     "127.0.0.1:" + std::to_string(port)
                         + " ist nicht erreichbar: Verbindung abgelehnt (os error 111)" } })
            .dump());

    auto const unresolved = term.connection("telnet", unresolvable_host, 23);
    ASSERT_TRUE(term.ipc.call("telnet_open", open_args("n", unresolved, 4)).is_null());
    EXPECT_EQ(term.state("n")["message"], unresolvable_host_text(23));
    EXPECT_EQ(
        term.ipc.call("telnet_open", open_args("m", "missing", 3)), "Nicht gefunden: Verbindung missing");
}

} // namespace
