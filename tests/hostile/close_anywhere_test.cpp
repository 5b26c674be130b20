#include "hostile_harness.h"

#include "fixtures/row_label.h"

#include <variant>

namespace {

using row_label::PrintTo;

using namespace std::chrono_literals;

// What the peer does with a connection.
enum class Peer {
    // Nothing answers the connect.
    Backlog,
    // Accepts, never sends, never reads.
    Silent,
    // Sends `greeting`, then neither sends nor reads any more.
    Greets,
    // An RFB server that stops in the middle of its first update.
    RfbStalls,
};

struct CloseCase {
    char const* label;
    char const* protocol;
    Peer peer;
    std::string greeting;
    // The session reports "connected" before the close.
    bool connected;
    // Typed input the peer never reads, so the session blocks sending it.
    bool flood;
};

class CloseAnywhere : public HostileHarness, public testing::WithParamInterface<CloseCase> {
protected:
    void open(CloseCase const& c, std::uint16_t port)
    {
        auto const id = connection(c.protocol, port);
        if (std::string(c.protocol) == "vnc")
            vnc_open("s", id, 1);
        else
            term_open(std::string(c.protocol) + "_open", "s", id, 1);
    }

    void close(CloseCase const& c)
    {
        auto const command = std::string(c.protocol) == "vnc" ? "vnc_close" : "term_close";
        ASSERT_TRUE(ipc.call(command, Json { { "sessionId", "s" } }).is_null());
    }
};

// A close ends a session at once at every stage: while its connect hangs, while the server is silent
// in the handshake, and while the session waits on a server that stopped reading or sending.
TEST_P(CloseAnywhere, EndsTheSessionAtOnce)
{
    auto const& c = GetParam();
    std::optional<FullBacklog> backlog;
    std::optional<ScriptedPeer> peer;
    if (c.peer == Peer::Backlog) {
        backlog.emplace();
    } else {
        peer.emplace(
            [&](int fd, PeerStop const& stop) {
                if (c.peer == Peer::Greets)
                    send_all(
                        fd, { reinterpret_cast<std::uint8_t const*>(c.greeting.data()), c.greeting.size() });
                if (c.peer == Peer::RfbStalls) {
                    // The update announces two rectangles and brings half of the first one's header.
                    serve_rfb(fd, 64, 64, Bytes { 0, 0, 0, 2, 0, 0, 0, 0 });
                    return;
                }
                stop.wait();
            },
            c.flood ? 4096 : 0);
    }
    open(c, backlog ? backlog->port() : peer->port());
    if (peer) {
        ASSERT_TRUE(peer->wait_accepted(1));
    }
    if (c.connected) {
        ASSERT_EQ(next_state("s")["state"], "connected");
    }
    if (c.flood) {
        // Far more than the socket buffers of both ends hold.
        std::string const chunk(1 << 20, 'x');
        for (int i = 0; i < 16; ++i)
            ASSERT_TRUE(ipc.call("term_write", Json { { "sessionId", "s" }, { "data", chunk } }).is_null());
    }
    auto const closed_at = std::chrono::steady_clock::now();
    close(c);
    auto const end = next_state("s", 20s);
    auto const took = std::chrono::steady_clock::now() - closed_at;
    ASSERT_FALSE(end.is_null()) << "no end state after the close";
    EXPECT_TRUE(end["state"] == "error" || end["state"] == "disconnected") << end.dump();
    // A close that is not seen waits for the 15-second connect deadline or for ever; a busy machine
    // only makes that later, so the bound keeps its distance on the side of the close alone.
    EXPECT_LT(took, 12s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    expect_counts_back();
}

std::string const rfb_version = "RFB 003.008\n";
std::string const ssh_banner = "SSH-2.0-Stumm\r\n";

INSTANTIATE_TEST_SUITE_P(All, CloseAnywhere,
    testing::Values(CloseCase { "vnc_connect_hangs", "vnc", Peer::Backlog, "", false, false },
        CloseCase { "vnc_server_silent", "vnc", Peer::Silent, "", false, false },
        CloseCase { "vnc_server_stops_after_its_version", "vnc", Peer::Greets, rfb_version, false, false },
        CloseCase { "vnc_server_stops_in_an_update", "vnc", Peer::RfbStalls, "", true, false },
        CloseCase { "telnet_connect_hangs", "telnet", Peer::Backlog, "", false, false },
        CloseCase { "telnet_server_never_reads", "telnet", Peer::Silent, "", true, true },
        CloseCase { "ssh_connect_hangs", "ssh", Peer::Backlog, "", false, false },
        CloseCase { "ssh_server_silent", "ssh", Peer::Silent, "", false, false },
        CloseCase { "ssh_server_stops_after_its_banner", "ssh", Peer::Greets, ssh_banner, false, false }),
    [](auto const& info) { return std::string(info.param.label); });

// The handshake has the connect's deadline: a server that accepts and never speaks ends the session
// after 15 seconds with the connect's text, and leaves nothing behind.
TEST_F(HostileHarness, AVncHandshakeEndsAfterFifteenSeconds)
{
    ScriptedPeer silent([](int, PeerStop const& stop) { stop.wait(); });
    auto const started = std::chrono::steady_clock::now();
    vnc_open("v", connection("vnc", silent.port()), 1);
    auto const end = next_state("v", 60s);
    auto const took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(end["state"], "error") << end.dump();
    EXPECT_EQ(end["message"],
        "Zeitüberschreitung beim Verbinden mit 127.0.0.1:" + std::to_string(silent.port()) + ".");
    // Without the deadline the handshake waits for ever; a busy machine only adds seconds to it.
    EXPECT_GE(took, 14s);
    EXPECT_LT(took, 45s);
    expect_counts_back();
}

} // namespace

namespace {

// sftp_close cuts an open whose handshake never finishes: the open answers at once with a failure.
TEST_F(HostileHarness, AnSftpOpenStuckInTheHandshakeEndsOnClose)
{
    ScriptedPeer silent([](int, PeerStop const& stop) { stop.wait(); });
    int const open = ipc.send("sftp_open",
        Json { { "sessionId", "f" }, { "connectionId", connection("sftp", silent.port()) },
            { "login", nullptr } });
    ASSERT_TRUE(silent.wait_accepted(1));
    auto const closed_at = std::chrono::steady_clock::now();
    ipc.send("sftp_close", Json { { "sessionId", "f" } });
    auto const reply = ipc.reply(open, 20s);
    auto const took = std::chrono::steady_clock::now() - closed_at;
    EXPECT_EQ(reply.value("ok", true), false) << reply.dump();
    // Left to itself the open waits for the 15-second deadline, which a busy machine only delays.
    EXPECT_LT(took, 12s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    expect_counts_back();
}

} // namespace
