#include "sftp_test_session.h"

#include "fixtures/row_label.h"

#include <csignal>
#include <thread>

namespace {

using namespace std::chrono_literals;
using row_label::PrintTo;

// How the server goes, and the reason the session then names.
struct LossCase {
    char const* label;
    int signal;
    int keepalive_secs;
    char const* reason;
};

class LostServer : public SftpSuiteSession, public testing::WithParamInterface<LossCase> {
protected:
    void TearDown() override
    {
        // A frozen connection is ended with its test.
        s_sshd->signal_connections(SIGKILL);
    }

    std::size_t state_events(std::string const& session_id) const
    {
        std::size_t count = 0;
        for (auto const& line : ipc.other_lines())
            count
                += line.value("event", "") == "session://state" && line["payload"]["sessionId"] == session_id;
        return count;
    }
};

// The server's end reaches the view as the session's end, once, with its reason, as a terminal's does.
TEST_P(LostServer, EndsTheSessionOnceWithItsReason)
{
    auto const& row = GetParam();
    ASSERT_TRUE(s_sshd->running());
    auto const id
        = connection(credential(*s_sshd), s_sshd->port(), Json { { "keepaliveSecs", row.keepalive_secs } });
    auto const opened = open("v:1", id);
    ASSERT_TRUE(opened.value("ok", false)) << opened.dump();
    EXPECT_EQ(state_events("v:1"), 0u);

    auto const from = ipc.other_lines().size();
    s_sshd->signal_connections(row.signal);
    // Five silent keepalive intervals end a frozen server's session; a killed one ends at once.
    auto const ended = ipc.wait_for(
        [](Json const& line) {
            return line.value("event", "") == "session://state" && line["payload"]["sessionId"] == "v:1";
        },
        60s, from);
    ASSERT_FALSE(ended.is_null()) << "the session's end was not reported";
    EXPECT_EQ(ended["payload"]["state"], "disconnected");
    EXPECT_EQ(ended["payload"]["message"], row.reason);

    // Its requests fail from then on, and the end is not reported again.
    auto const listed = call("sftp_list", Json { { "sessionId", "v:1" }, { "path", "/" } });
    EXPECT_FALSE(listed.value("ok", true)) << listed.dump();
    EXPECT_EQ(state_events("v:1"), 1u);
}

INSTANTIATE_TEST_SUITE_P(All, LostServer,
    testing::Values(LossCase { "server_killed", SIGKILL, 0, "Die Verbindung zum Server ist unterbrochen." },
        LossCase { "server_frozen", SIGSTOP, 1, "Der Server hat auf die Keepalives nicht geantwortet." }),
    [](auto const& info) { return std::string(info.param.label); });

class ClosedSession : public SftpSuiteSession { };

// A session the view closes ended on purpose: nothing is reported as lost.
TEST_F(ClosedSession, ReportsNoEnd)
{
    auto const id = connection(credential(*s_sshd), s_sshd->port());
    auto const opened = open("v:2", id);
    ASSERT_TRUE(opened.value("ok", false)) << opened.dump();
    ipc.call("sftp_close", Json { { "sessionId", "v:2" } });
    // The server's side of the connection ends once the session has disconnected.
    for (int i = 0; i < 600 && s_sshd->connection_processes() > 0; ++i)
        std::this_thread::sleep_for(50ms);
    ASSERT_EQ(s_sshd->connection_processes(), 0u);
    auto const listed = call("sftp_list", Json { { "sessionId", "v:2" }, { "path", "/" } });
    EXPECT_FALSE(listed.value("ok", true)) << listed.dump();
    for (auto const& line : ipc.other_lines())
        EXPECT_FALSE(line.value("event", "") == "session://state" && line["payload"]["sessionId"] == "v:2")
            << line.dump();
}

} // namespace
