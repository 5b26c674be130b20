#include "hostile_harness.h"

namespace {

using namespace std::chrono_literals;

// Quitting (the harness's end of input) ends every session at once, whatever each is doing: a VNC and an
// SSH handshake with silent servers, a Telnet session blocked sending to a server that never reads,
// and an SFTP open stuck in its handshake. The process exits at once and cleanly, and no session
// thread touches the program after it is gone.
TEST_F(HostileHarness, QuittingEndsEverySessionWhateverItIsDoing)
{
    auto const silent = [](int, PeerStop const& stop) { stop.wait(); };
    ScriptedPeer vnc(silent);
    ScriptedPeer ssh(silent);
    ScriptedPeer sftp(silent);
    ScriptedPeer telnet(silent, 4096);

    // The Telnet session is blocked first: on a slow machine its writes take a while, and the
    // handshakes below must still be waiting, well inside their 15-second deadline, at the quit.
    term_open("telnet_open", "telnet", connection("telnet", telnet.port()), 3);
    ASSERT_EQ(next_state("telnet")["state"], "connected");
    std::string const chunk(1 << 20, 'x');
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(ipc.call("term_write", Json { { "sessionId", "telnet" }, { "data", chunk } }).is_null());
    vnc_open("vnc", connection("vnc", vnc.port()), 1);
    term_open("ssh_open", "ssh", connection("ssh", ssh.port()), 2);
    int const sftp_open = ipc.send("sftp_open",
        Json { { "sessionId", "sftp" }, { "connectionId", connection("sftp", sftp.port()) },
            { "login", nullptr } });
    for (auto* peer : { &vnc, &ssh, &sftp, &telnet })
        ASSERT_TRUE(peer->wait_accepted(1));
    // Each session still waits: nothing has ended yet.
    for (auto const* id : { "vnc", "ssh", "telnet" })
        EXPECT_FALSE(any_state(id, "error") || any_state(id, "disconnected")) << id;
    EXPECT_GT(process_counts(pid).threads, baseline.threads);

    auto const quit_at = std::chrono::steady_clock::now();
    EXPECT_EQ(ipc.finish(20s), 0);
    auto const took = std::chrono::steady_clock::now() - quit_at;
    // A session left waiting holds the exit until its 15-second connect deadline, which a busy
    // machine only delays.
    EXPECT_LT(took, 12s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    // The open was answered before the end.
    auto const reply = ipc.reply(sftp_open, 1s);
    EXPECT_EQ(reply.value("ok", true), false) << reply.dump();
}

} // namespace
