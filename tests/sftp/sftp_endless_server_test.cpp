/*
 * Checks that the harness copes with SSH servers that send without end and stays usable
 * afterwards. One fixture runs an sshd whose SFTP subsystem is a Python script; the other runs a
 * Python SSH server that is handed the same script as its subsystem command. Each server is
 * started once per suite and kept in a static pointer, and the tests open session v:1 against it.
 * The first test compares refusal texts, the second the harness's resident memory before and after
 * a download.
 */
#include "sftp_test_session.h"

#include <fstream>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// A field of /proc/<pid>/status in KiB ("VmRSS").
std::size_t status_kib(pid_t pid, std::string const& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon keeps a field from matching a longer name that begins with it. stoul then
        // skips the padding and stops before the unit, so "VmRSS:   5120 kB" gives 5120.
        if (line.starts_with(field + ":"))
            return std::stoul(line.substr(field.size() + 1));
    }
    return 0;
}

// Against a server whose folders, trees and standard error never end.
class EndlessServer : public SftpTestSession {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new FixtureDir();
        fs::create_directories(s_dir->path() / "sshd");
        chmod((s_dir->path() / "sshd").c_str(), 0755);
        s_sshd = new Sshd(s_dir->path() / "sshd", KeyboardInteractive::No, SftpSubsystem::Yes,
            std::string("/usr/bin/python3 ") + VANTOREL_ENDLESS_SFTP_SERVER);
    }
    static void TearDownTestSuite()
    {
        // The server goes first, because its own folder lies inside s_dir.
        delete s_sshd;
        delete s_dir;
    }

    void open_session()
    {
        ASSERT_TRUE(s_sshd->running());
        auto const reply = open("v:1", connection(credential(*s_sshd), s_sshd->port()));
        // An error reply without a value falls back to {}, so the comparison fails and prints the
        // whole reply.
        ASSERT_EQ(reply.value("value", Json::object()).dump(), R"({"home":"/"})") << reply.dump();
    }

    static FixtureDir* s_dir;
    static Sshd* s_sshd;
};

FixtureDir* EndlessServer::s_dir = nullptr;
Sshd* EndlessServer::s_sshd = nullptr;

// Each endless structure is refused with a German text, and the session answers the next request.
TEST_F(EndlessServer, EndlessListingsAndTreesAreRefusedAndTheSessionGoesOn)
{
    open_session();
    // /deep followed by 256 times /d, the path that the third case's refusal must name.
    std::string deepest = "/deep";
    for (int i = 0; i < 256; ++i)
        deepest += "/d";
    struct Case {
        char const* cmd;
        Json args;
        std::string error;
    };
    // The cases share one session, so each also runs after the refusals before it. The third names
    // /plain ahead of /deep; the listing that follows must still find the one entry of /plain.
    std::vector<Case> const cases {
        { "sftp_list", Json { { "sessionId", "v:1" }, { "path", "/endless" } },
            "Der Ordner /endless hat mehr als 2.000.000 Einträge; er wird nicht gelesen." },
        { "sftp_delete", Json { { "sessionId", "v:1" }, { "paths", { "/endless" } } },
            "Der Ordner /endless hat mehr als 2.000.000 Einträge; er wird nicht gelesen." },
        { "sftp_delete", Json { { "sessionId", "v:1" }, { "paths", { "/plain", "/deep" } } },
            "Löschen abgebrochen: " + deepest + " liegt mehr als 256 Ordnerebenen tief." },
    };
    for (auto const& c : cases) {
        auto const reply = call(c.cmd, c.args, 120s);
        // A wrong text lets the remaining cases run, but a session that no longer answers ends the
        // test, since the next check reads its value.
        EXPECT_EQ(reply.value("error", ""), c.error) << c.cmd << " " << c.args.dump();
        auto const after = call("sftp_list", Json { { "sessionId", "v:1" }, { "path", "/plain" } });
        ASSERT_TRUE(after.value("ok", false)) << after.dump();
        EXPECT_EQ(after["value"].size(), 1u) << after.dump();
    }
}

// A scripted SSH server that passes the subsystem's standard error on, which OpenSSH's sshd does not.
class NoisyServer : public SftpTestSession {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new FixtureDir();
        auto const key = s_dir->path() / "host_key";
        ASSERT_TRUE(run_shell("ssh-keygen -q -t rsa -b 2048 -m PEM -N '' -f '" + key.string() + "'"));
        s_server = new ChildProcess({ "/usr/bin/python3", VANTOREL_NOISY_SSH_SERVER, key.string(),
                                        "/usr/bin/python3", VANTOREL_ENDLESS_SFTP_SERVER },
            ChildProcess::ReadyText { "listening " });
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        delete s_dir;
    }

    static std::uint16_t port()
    {
        // The port is read from the server's output: "listening " has 10 characters, so for
        // "listening 40123" the number starts at at + 10. Without that text the result is 0, which
        // the test rejects.
        auto const log = s_server->log();
        auto const at = log.find("listening ");
        return at == std::string::npos ? 0 : static_cast<std::uint16_t>(std::stoul(log.substr(at + 10)));
    }

    static FixtureDir* s_dir;
    static ChildProcess* s_server;
};

FixtureDir* NoisyServer::s_dir = nullptr;
ChildProcess* NoisyServer::s_server = nullptr;

// 64 MiB of standard error come with an 8 MiB download; none of it is kept.
TEST_F(NoisyServer, StandardErrorOfTheChannelIsReadAndDropped)
{
    ASSERT_TRUE(s_server->running());
    ASSERT_NE(port(), 0);
    // The key is the harness's own; the server lets any key in.
    FixtureDir keys;
    // ssh-keygen is silenced by -q, so the command's output is the private key alone, ready to be
    // saved as the credential's secret.
    auto const made = run_shell("ssh-keygen -q -t ed25519 -N '' -f '" + (keys.path() / "k").string()
        + "' && cat '" + (keys.path() / "k").string() + "'");
    ASSERT_TRUE(made);
    auto const saved = ipc.call("credential_save",
        Json { { "credential",
                   { { "id", "" }, { "tenantId", m_tenant }, { "name", "C" }, { "username", "tester" },
                       { "kind", "key" } } },
            { "secret", *made }, { "passphrase", nullptr } });
    auto const reply = open("v:1", connection(saved.value("id", ""), port()));
    ASSERT_EQ(reply.value("value", Json::object()).dump(), R"({"home":"/"})") << reply.dump();

    auto const pid = ipc.pid();
    ASSERT_GT(pid, 0);
    // Resident memory, not its peak: the vault's key derivation has raised that far above.
    auto const before = status_kib(pid, "VmRSS");
    auto const local = folder("local");
    start_transfer("t-noisy", "download", Json::array({ item("/noisy.bin", local, "noisy.bin") }));
    auto const last = final_event("t-noisy");
    ASSERT_FALSE(last.is_null());
    EXPECT_EQ(last["state"], "done") << last.dump();
    EXPECT_EQ(fs::file_size(local / "noisy.bin"), 8u << 20);
    auto const peak = status_kib(pid, "VmRSS");
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory in its quarantine, so resident memory tells nothing there.
    (void)peak;
    (void)before;
#else
    // The allowance is 32 MiB, half of the 64 MiB of standard error and four times the 8 MiB file:
    // keeping the error output would break it, while ordinary transfer buffers fit.
    EXPECT_LT(peak, before + 32 * 1024) << "resident KiB before " << before << ", after " << peak;
#endif
    EXPECT_TRUE(call("sftp_list", Json { { "sessionId", "v:1" }, { "path", "/plain" } }).value("ok", false));
}

} // namespace
