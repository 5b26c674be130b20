#include "sftp_test_session.h"

#include <dirent.h>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Entries of /proc/<pid>/<folder> ("task" for threads, "fd" for descriptors).
std::size_t proc_count(pid_t pid, char const* folder)
{
    std::size_t count = 0;
    DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/" + folder).c_str());
    if (!dir)
        return 0;
    while (auto const* entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    closedir(dir);
    return count;
}

// A scripted server per test that lets any key in and falls silent at the stage given.
class SilentServer : public SftpTestSession, public testing::WithParamInterface<char const*> {
protected:
    void SetUp() override
    {
        SftpTestSession::SetUp();
        auto const key = m_server_dir.path() / "host_key";
        ASSERT_TRUE(run_shell("ssh-keygen -q -t rsa -b 2048 -m PEM -N '' -f '" + key.string() + "'"));
        m_server.emplace(std::vector<std::string> { "/usr/bin/python3", VANTOREL_SILENT_SSH_SERVER,
                             key.string(), GetParam() },
            ChildProcess::ReadyText { "listening " });
        ASSERT_TRUE(m_server->running());
        FixtureDir keys;
        auto const made = run_shell("ssh-keygen -q -t ed25519 -N '' -f '" + (keys.path() / "k").string()
            + "' && cat '" + (keys.path() / "k").string() + "'");
        ASSERT_TRUE(made);
        auto const saved = ipc.call("credential_save",
            Json { { "credential",
                       { { "id", "" }, { "tenantId", m_tenant }, { "name", "C" }, { "username", "tester" },
                           { "kind", "key" } } },
                { "secret", *made }, { "passphrase", nullptr } });
        m_credential = saved.value("id", "");
    }

    std::uint16_t port() const
    {
        auto const log = m_server->log();
        auto const at = log.find("listening ");
        return at == std::string::npos ? 0 : static_cast<std::uint16_t>(std::stoul(log.substr(at + 10)));
    }

    // Starts sftp_open and returns its request id once the server has fallen silent for it, answering
    // the host-key question when one comes (the first open of the test's data folder).
    int open_until_silent(std::string const& session_id, Json settings = Json::object())
    {
        auto const seen = silent_count();
        int const id = ipc.send("sftp_open",
            Json { { "sessionId", session_id },
                { "connectionId", connection(m_credential, port(), settings) }, { "login", nullptr } });
        // Only a failed test waits this long.
        auto const until = Clock::now() + 60s;
        while (silent_count() == seen && Clock::now() < until) {
            auto const asked
                = ipc.wait_for([](Json const& line) { return line.value("event", "") == "ssh://hostkey"; },
                    50ms, m_events_seen);
            m_events_seen = ipc.other_lines().size();
            if (!asked.is_null())
                ipc.call("ssh_hostkey_answer", Json { { "sessionId", session_id }, { "accept", true } });
        }
        EXPECT_GT(silent_count(), seen) << "the server never fell silent: " << m_server->log();
        return id;
    }

    std::size_t silent_count() const
    {
        auto const log = m_server->log();
        std::size_t count = 0;
        for (auto at = log.find("silent at "); at != std::string::npos; at = log.find("silent at ", at + 1))
            ++count;
        return count;
    }

    FixtureDir m_server_dir;
    std::optional<ChildProcess> m_server;
    std::string m_credential;
    std::size_t m_events_seen = 0;
};

// A close reaches the open at the silent stage: the open is refused at once, and the harness's threads
// and descriptors come back to what they were. Before, the open waited for the library's time-out
// (150 s with the default keepalive).
TEST_P(SilentServer, CloseEndsTheOpenAtOnce)
{
    auto const pid = ipc.pid();
    // A first open and close starts the pools and threads that stay; the baseline is taken after it.
    int const first = open_until_silent("v:0");
    ipc.call("sftp_close", Json { { "sessionId", "v:0" } });
    (void)ipc.reply(first, 30s);
    auto const threads = proc_count(pid, "task");
    auto const descriptors = proc_count(pid, "fd");

    int const opening = open_until_silent("v:1");
    auto const closed_at = Clock::now();
    ipc.call("sftp_close", Json { { "sessionId", "v:1" } });
    auto const reply = ipc.reply(opening, 60s);
    auto const took = Clock::now() - closed_at;
    EXPECT_EQ(reply.value("error", ""), "Die SFTP-Sitzung ist nicht mehr verbunden.") << reply.dump();
    EXPECT_LT(took, 10s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    auto const until = Clock::now() + 30s;
    while ((proc_count(pid, "task") > threads || proc_count(pid, "fd") > descriptors) && Clock::now() < until)
        std::this_thread::sleep_for(20ms);
    // At most the baseline: the first session's thread may still have been ending when it was taken.
    EXPECT_LE(proc_count(pid, "task"), threads);
    EXPECT_LE(proc_count(pid, "fd"), descriptors);
}

// The program's end does not wait for an open that the server holds.
TEST_P(SilentServer, TheProgramEndsAtOnce)
{
    (void)open_until_silent("v:1");
    auto const ending = Clock::now();
    EXPECT_EQ(ipc.finish(60s), 0);
    auto const took = Clock::now() - ending;
    EXPECT_LT(took, 10s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

INSTANTIATE_TEST_SUITE_P(Stages, SilentServer, testing::Values("channel", "subsystem", "version"),
    [](auto const& info) { return std::string(info.param); });

// With a short keepalive the library gives up on a silent server soon; the texts say what happened.
class SilentServerTimeout : public SilentServer { };

TEST_P(SilentServerTimeout, TheOpenFailsWithAGermanText)
{
    int const opening = open_until_silent("v:1", Json { { "keepaliveSecs", 1 } });
    auto const reply = ipc.reply(opening, 60s);
    std::string const stage = GetParam();
    auto const expected = stage == "channel" ? "Der Server hat den Kanal nicht geöffnet."
                                             : "Der Server hat auf die Anfrage nach SFTP nicht geantwortet.";
    EXPECT_EQ(reply.value("error", ""), expected) << reply.dump();
    if (stage != "channel")
        return;
    // A terminal meets the same silence and ends "error" with the same text, not an empty one.
    auto const seen = ipc.other_lines().size();
    auto const opened = ipc.call("ssh_open",
        Json { { "sessionId", "t:1" },
            { "connectionId", connection(m_credential, port(), Json { { "keepaliveSecs", 1 } }) },
            { "login", nullptr }, { "cols", 80 }, { "rows", 24 }, { "onData", "__CHANNEL__:5" } });
    EXPECT_TRUE(opened.is_null()) << opened.dump();
    auto const state = ipc.wait_for(
        [](Json const& line) {
            return line.value("event", "") == "session://state" && line["payload"]["sessionId"] == "t:1";
        },
        60s, seen);
    ASSERT_FALSE(state.is_null());
    EXPECT_EQ(state["payload"].value("state", ""), "error");
    EXPECT_EQ(state["payload"].value("message", ""), "Der Server hat den Kanal nicht geöffnet.");
}

INSTANTIATE_TEST_SUITE_P(Stages, SilentServerTimeout, testing::Values("channel", "subsystem"),
    [](auto const& info) { return std::string(info.param); });

} // namespace
