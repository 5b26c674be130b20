/*
 * Tests SSH terminal sessions from end to end: a separate program process is driven by JSON calls
 * and watched through its events, while a real sshd on the loopback address plays the server. A
 * typical test stores a credential and a connection, opens a session, answers the host-key
 * question, waits for the session's state and then types into the shell and reads its channel. The
 * server is shared by a whole suite, but each test has its own data folder and process, so a host
 * key accepted in one test is unknown in the next. Events stay in the list of received lines, so
 * tests that wait repeatedly for the same kind of event remember the list's length first and
 * search from there. The parameterised suites run the same path over tables of logins, key formats
 * and passwords.
 */
#include "ssh_harness.h"

#include "fixtures/base64.h"
#include "fixtures/free_port.h"
#include "fixtures/reply.h"
#include "fixtures/row_label.h"
#include "fixtures/unresolvable_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using row_label::PrintTo;

using namespace std::chrono_literals;

std::string current_user()
{
    return getpwuid(getuid())->pw_name;
}

// Builds a predicate for wait_for. The id is captured by value, because the predicate is used
// after the argument of this call may be gone.
auto state_of(std::string const& session_id)
{
    return [session_id](Json const& line) {
        return line.value("event", "") == "session://state"
            && member(line, "/payload/sessionId") == session_id;
    };
}

auto event_named(std::string const& name)
{
    return [name](Json const& line) { return line.value("event", "") == name; };
}

// One sshd for the whole group; every test gets a harness with a fresh data folder.
class SshShell : public testing::Test {
protected:
    // Suites derived from this class run this function again for themselves, so each suite gets
    // its own server. The folder comes first because the server keeps its keys and configuration
    // in it.
    static void SetUpTestSuite()
    {
        s_dir = new FixtureDir();
        s_sshd = new Sshd(s_dir->path());
    }
    static void TearDownTestSuite()
    {
        // The server goes before the folder that holds its configuration and the sessions' home.
        delete s_sshd;
        delete s_dir;
    }

    void SetUp() override
    {
        // The server's constructor only records a failure, so this check stops each test before it
        // waits on a server that is not there.
        ASSERT_TRUE(s_sshd->running());
        // The vault is set up before a test stores its first secret. A null reply means success;
        // the assertion prints any other reply.
        auto const vault = ipc.call(
            "vault_setup", Json { { "password", "Korrekt-Pferd-Batterie" }, { "remember", false } });
        ASSERT_TRUE(vault.is_null()) << vault.dump();
        // An empty id asks for a new record, and the reply carries the id it was given.
        // Credentials and connections below are all saved under this tenant.
        auto const tenant = ipc.call("tenant_save", Json { { "tenant", { { "id", "" }, { "name", "T" } } } });
        m_tenant = text_at(tenant, "/id");
        ASSERT_FALSE(m_tenant.empty()) << tenant.dump();
    }

    std::string credential(
        std::string const& username, std::string const& kind, Json secret, Json passphrase = nullptr)
    {
        auto const saved = ipc.call("credential_save",
            Json { { "credential",
                       { { "id", "" }, { "tenantId", m_tenant }, { "name", "C" }, { "username", username },
                           { "kind", kind } } },
                { "secret", secret }, { "passphrase", passphrase } });
        // A reply object without an id gives an empty string; a reply that is not an object makes
        // value() throw, which fails the test at this call.
        return saved.value("id", "");
    }

    // A null credential_id stores a connection without a credential, and a null port stands for
    // the port of the shared server. Each connection is named "Server", which the expected text of
    // the jump-chain test relies on.
    std::string connection(Json credential_id, std::string const& host = "127.0.0.1", Json port = nullptr,
        Json settings = Json::object())
    {
        if (port.is_null())
            port = s_sshd->port();
        auto const saved = ipc.call("connection_save",
            Json { { "connection",
                { { "id", "" }, { "tenantId", m_tenant }, { "name", "Server" }, { "protocol", "ssh" },
                    { "host", host }, { "port", port }, { "credentialId", credential_id },
                    { "settings", settings } } } });
        return saved.value("id", "");
    }

    std::string key_connection()
    {
        return connection(credential(current_user(), "key", s_sshd->client_key()));
    }

    Json open(std::string const& session_id, std::string const& connection_id, int channel, int cols = 80,
        int rows = 24)
    {
        return ipc.call("ssh_open",
            Json { { "sessionId", session_id }, { "connectionId", connection_id }, { "login", nullptr },
                { "cols", cols }, { "rows", rows }, { "onData", "__CHANNEL__:" + std::to_string(channel) } });
    }

    // Accepts the host-key question of the session and waits for its first state.
    Json accept_and_wait(std::string const& session_id)
    {
        // A key that is already known brings no question, so the wait also ends at a state.
        // Waiting for the question alone would run into the timeout then.
        auto const asked = ipc.wait_for([&](Json const& line) {
            return (line.value("event", "") == "ssh://hostkey"
                       && member(line, "/payload/sessionId") == session_id)
                || state_of(session_id)(line);
        });
        if (asked.value("event", "") == "ssh://hostkey")
            ipc.call("ssh_hostkey_answer", Json { { "sessionId", session_id }, { "accept", true } });
        // If the first wait ended at a state, this one finds the same line again, because it
        // searches the lines already received. For the same reason a session id must not be reused
        // within a test: the state of its earlier use would be returned.
        return ipc.wait_for(state_of(session_id))["payload"];
    }

    // Everything the channel carried so far.
    std::string output(int channel)
    {
        std::string text;
        for (auto const& line : ipc.other_lines()) {
            // Each message is encoded by itself, so each is decoded before joining. A character of
            // several bytes that was split between two messages becomes whole again in the joined
            // text.
            if (line.value("channel", -1) == channel && line.contains("data"))
                text += decode_base64(member(line, "/data").get<std::string>());
        }
        return text;
    }

    // Waits until the channel's output holds the text.
    bool wait_output(int channel, std::string const& text, std::chrono::milliseconds timeout = 20s)
    {
        // The predicate searches the channel's whole output and not just the current line, since
        // the text may be spread over several messages.
        auto const found = ipc.wait_for(
            [&](Json const& line) {
                return line.value("channel", -1) == channel
                    && output(channel).find(text) != std::string::npos;
            },
            timeout);
        return !found.is_null();
    }

    void write(std::string const& session_id, std::string const& data)
    {
        ipc.call("term_write", Json { { "sessionId", session_id }, { "data", data } });
    }

    static FixtureDir* s_dir;
    static Sshd* s_sshd;
    // The order of these two members matters: the folder exists before the process starts in it,
    // and members are destroyed in reverse, so the process is gone before its folder is removed.
    FixtureDir data;
    IpcProcess ipc { data.path() };
    std::string m_tenant;
};

FixtureDir* SshShell::s_dir = nullptr;
Sshd* SshShell::s_sshd = nullptr;

TEST_F(SshShell, AsksForAnUnknownKeyThenRunsTheShellAndReportsItsExitCode)
{
    auto const id = key_connection();
    ASSERT_TRUE(open("s:1", id, 1).is_null());
    // The raw event is awaited here instead of using accept_and_wait, so that its payload can be
    // compared before the question is answered.
    auto const asked = ipc.wait_for(event_named("ssh://hostkey"));
    ASSERT_FALSE(asked.is_null());
    auto const shown = run_shell("ssh-keygen -l -E sha256 -f " + s_sshd->host_key().string() + ".pub");
    ASSERT_TRUE(shown);
    // The length is fixed by the format: "SHA256:" has 7 characters, and a digest of 32 bytes
    // takes 43 base64 characters without padding, together 50.
    auto const fingerprint = shown->substr(shown->find("SHA256:"), 50);
    Json const expected { { "sessionId", "s:1" }, { "host", "127.0.0.1" }, { "port", s_sshd->port() },
        { "keyType", "ssh-ed25519" }, { "fingerprint", fingerprint }, { "changed", false } };
    // Json keeps the order of its keys, so comparing the dumps checks the order of the fields as
    // well as their values.
    EXPECT_EQ(member(asked, "/payload").dump(), expected.dump());
    ipc.call("ssh_hostkey_answer", Json { { "sessionId", "s:1" }, { "accept", true } });
    EXPECT_FALSE(ipc.wait_for(event_named("ssh://hostkey-done")).is_null());

    auto const state = ipc.wait_for(state_of("s:1"))["payload"];
    ASSERT_EQ(member(state, "/state"), "connected") << state.dump();
    // stty prints rows before columns, so the defaults of open(), 80 columns and 24 rows, appear
    // as "24 80".
    write("s:1", "stty size\n");
    EXPECT_TRUE(wait_output(1, "24 80")) << output(1);
    // The session runs without the account's start-up files: its home is the server's empty folder.
    write("s:1", "echo \"home=<$HOME>\"\n");
    EXPECT_TRUE(wait_output(1, "home=<" + (s_dir->path() / "home").string() + ">")) << output(1);
    // A width of 0 is expected to reach the terminal as 1 column, hence "30 1" below.
    ipc.call("term_resize", Json { { "sessionId", "s:1" }, { "cols", 0 }, { "rows", 30 } });
    // The terminal echoes the typed command, but the echo holds "$((40+2))" and not 42. Finding
    // "ä-42" therefore proves that the shell ran the line, and that text outside ASCII passes both
    // ways.
    write("s:1", "stty size; echo ä-$((40+2))\n");
    EXPECT_TRUE(wait_output(1, "30 1")) << output(1);
    EXPECT_TRUE(wait_output(1, "ä-42")) << output(1);
    write("s:1", "exit 3\n");
    // The "connected" state is still in the list, so the predicate has to step over it to reach
    // the end of the session.
    auto const ended = ipc.wait_for([&](Json const& line) {
        return state_of("s:1")(line) && member(line, "/payload/state") != "connected";
    })["payload"];
    EXPECT_EQ(ended.dump(),
        R"({"sessionId":"s:1","state":"disconnected","message":"Die Shell wurde mit Code 3 beendet."})");

    // The key is known now: no question. OpenSSH sometimes sends end of file before the exit status, so
    // both codes are tried several times; exit 0 ends without a message.
    for (int round = 0; round < 6; ++round) {
        // Even rounds end with code 3 and odd ones with 0. Sessions s:2 to s:7 use channels 2 to
        // 7, so nothing from the first session on channel 1 is mixed in.
        bool const fails = round % 2 == 0;
        auto const session = "s:" + std::to_string(round + 2);
        auto const from = ipc.other_lines().size();
        ASSERT_TRUE(open(session, id, round + 2).is_null());
        auto const first = ipc.wait_for(state_of(session), 30s, from);
        ASSERT_EQ(member(first, "/payload/state"), "connected") << first.dump();
        write(session, fails ? "exit 3\n" : "exit 0\n");
        auto const done = ipc.wait_for(
            [&](Json const& line) {
                return state_of(session)(line) && member(line, "/payload/state") != "connected";
            },
            30s, from);
        // For exit code 0 the message must be present and null, not left out, because the whole
        // payload is compared as text.
        EXPECT_EQ(member(done, "/payload").dump(),
            Json({ { "sessionId", session }, { "state", "disconnected" },
                     { "message", fails ? Json("Die Shell wurde mit Code 3 beendet.") : Json() } })
                .dump());
    }
    // Counts over the whole test: the one question belongs to s:1, and the six rounds after it
    // must add none.
    auto const questions = std::ranges::count_if(ipc.other_lines(), event_named("ssh://hostkey"));
    EXPECT_EQ(questions, 1) << "a known key was asked again";
}

TEST_F(SshShell, InterruptStopsAFloodingProgramAndTheCloseEndsTheServersSession)
{
    ASSERT_TRUE(open("y", key_connection(), 3).is_null());
    ASSERT_EQ(accept_and_wait("y")["state"], "connected");
    write("y", "yes\n");
    // The terminal turns each newline into "\r\n". The echoed command "yes" cannot match, as its
    // line ends in "s", so this is output of the running program.
    ASSERT_TRUE(wait_output(3, "y\r\ny\r\ny\r\n"));
    // Byte 3 is Ctrl+C; the server's terminal turns it into an interrupt for the program in the
    // foreground.
    write("y", "\x03");
    // The sum is worked out by the shell, so "stopped-42" appears only once the shell has control
    // again and the flood queued before it has been passed on.
    write("y", "echo stopped-$((6*7))\n");
    EXPECT_TRUE(wait_output(3, "stopped-42", 10s));
    ipc.call("term_close", Json { { "sessionId", "y" } });
    auto const ended = ipc.wait_for([&](Json const& line) {
        return state_of("y")(line) && member(line, "/payload/state") != "connected";
    });
    EXPECT_EQ(member(ended, "/payload/state"), "disconnected");
    // The harness keeps running: only a closed socket ends the server's side.
    auto const deadline = std::chrono::steady_clock::now() + 20s;
    // sshd ends its processes some time after the socket closes, so the count is polled. It covers
    // all connections of the shared server, including any left from an earlier test that are still
    // ending.
    while (s_sshd->connection_processes() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(s_sshd->connection_processes(), 0u) << "the connection outlived its session";
}

// Output goes to the page in messages gathered from many packets; a run of 2,000,000 bytes arrives
// whole, and the session keys are exchanged once (a rekey time in the wrong unit made libssh start a
// new exchange with every packet).
TEST_F(SshShell, CarriesALargeOutputWholeWithOneKeyExchange)
{
    // The log belongs to the whole suite and already holds the exchanges of earlier tests, so only
    // the difference to this count is checked at the end.
    auto const exchanges = s_sshd->log_count("SSH2_MSG_KEXINIT received");
    ASSERT_TRUE(open("big", key_connection(), 4).is_null());
    ASSERT_EQ(accept_and_wait("big")["state"], "connected");
    // The echoed command holds no "x": the long run of them is the program's output alone.
    write("big", "head -c 2000000 /dev/zero | tr '\\000' '\\170'; echo; echo end-$((6*7))\n");
    ASSERT_TRUE(wait_output(4, "end-42", 60s));
    auto const text = output(4);
    // A run of 64 marks the start of the output; a single x in the prompt would be a false start.
    auto const first = text.find(std::string(64, 'x'));
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find_first_not_of('x', first) - first, 2'000'000u);
    EXPECT_EQ(s_sshd->log_count("SSH2_MSG_KEXINIT received") - exchanges, 1u);
}

TEST_F(SshShell, RefusedHostKeyAndCloseWhileAskedBothFailTheConnect)
{
    auto const id = key_connection();
    // Both rounds use the same connection. A key that was not accepted is not stored, so the
    // second round must be asked again, which the wait for the question checks.
    for (std::string const how : { "refuse", "close" }) {
        auto const session = "k:" + how;
        auto const from = ipc.other_lines().size();
        ASSERT_TRUE(open(session, id, 4).is_null());
        // Searching from the remembered position keeps the first round's question from answering
        // the second round's wait.
        ASSERT_FALSE(ipc.wait_for(event_named("ssh://hostkey"), 30s, from).is_null());
        if (how == "refuse")
            ipc.call("ssh_hostkey_answer", Json { { "sessionId", session }, { "accept", false } });
        else
            ipc.call("term_close", Json { { "sessionId", session } });
        auto const state = ipc.wait_for(state_of(session), 30s, from)["payload"];
        EXPECT_EQ(state.dump(),
            Json({ { "sessionId", session }, { "state", "error" },
                     { "message", "Der Hostschlüssel wurde nicht akzeptiert." } })
                .dump());
        // The end of the question is reported in both cases, also when the session was closed
        // without an answer.
        EXPECT_FALSE(ipc.wait_for(event_named("ssh://hostkey-done"), 1s, from).is_null());
    }
}

// A stored key of the same type with another fingerprint, and a stored key of another type, are both
// asked as changed: the peer chooses the key type.
TEST_F(SshShell, AStoredKeyThatDoesNotMatchIsAskedAsChanged)
{
    // The first session stores the genuine key in the fresh database, which gives the loop below a
    // row to alter.
    auto const id = key_connection();
    ASSERT_TRUE(open("c:0", id, 20).is_null());
    ASSERT_EQ(accept_and_wait("c:0")["state"], "connected");
    ipc.call("term_close", Json { { "sessionId", "c:0" } });
    auto const db = (data.path() / "vantorel.db").string();
    auto const first_seen = run_shell("sqlite3 " + db + " 'SELECT first_seen FROM known_host'");
    ASSERT_TRUE(first_seen);

    // The first round leaves the type alone and spoils the fingerprint; accepting replaces it in
    // the same row. The second round then renames that row's type to ssh-rsa, so the server's
    // ed25519 key has no row of its own type and accepting adds one.
    for (std::string const change : { "fingerprint = 'SHA256:anders'", "key_type = 'ssh-rsa'" }) {
        ASSERT_TRUE(run_shell("sqlite3 " + db + " \"UPDATE known_host SET " + change + "\""));
        // The first three letters tell the sessions apart: "c:fin" and "c:key".
        auto const session = "c:" + change.substr(0, 3);
        auto const from = ipc.other_lines().size();
        ASSERT_TRUE(open(session, id, 21).is_null());
        auto const asked = ipc.wait_for(event_named("ssh://hostkey"), 30s, from);
        ASSERT_FALSE(asked.is_null()) << change;
        EXPECT_EQ(member(asked, "/payload/changed"), true) << change;
        EXPECT_EQ(member(asked, "/payload/keyType"), "ssh-ed25519");
        ipc.call("ssh_hostkey_answer", Json { { "sessionId", session }, { "accept", true } });
        EXPECT_EQ(ipc.wait_for(state_of(session), 30s, from)["payload"]["state"], "connected");
        ipc.call("term_close", Json { { "sessionId", session } });
    }
    // Accepting the first change kept first_seen (that row is the renamed one now); the new key of the
    // second change was stored beside the row of the other type.
    auto const rows = run_shell("sqlite3 " + db + " 'SELECT key_type, first_seen = "
        + first_seen->substr(0, first_seen->size() - 1) + " FROM known_host ORDER BY key_type'");
    ASSERT_TRUE(rows);
    EXPECT_EQ(*rows, "ssh-ed25519|0\nssh-rsa|1\n");
}

// Through a jump host: its question comes first, under the session's own id, then the target's.
TEST_F(SshShell, AJumpHostCarriesTheSessionAndAsksForBothKeys)
{
    auto const cred = credential(current_user(), "key", s_sshd->client_key());
    auto const jump = connection(cred);
    // Both connections lead to the same sshd, but under two host names. Known keys are kept by
    // host, so the second name brings a question of its own.
    auto const target = connection(cred, "localhost", nullptr, Json { { "jumpHostId", jump } });
    ASSERT_TRUE(open("j", target, 30).is_null());
    std::vector<std::string> asked;
    // Answers questions until a state arrives. Hosts already in asked are passed over, because
    // each wait searches the received lines from the start and would otherwise return the first
    // question for ever.
    while (true) {
        auto const line = ipc.wait_for([&](Json const& l) {
            return (l.value("event", "") == "ssh://hostkey" && member(l, "/payload/host") != nullptr
                       && std::ranges::find(asked, member(l, "/payload/host").get<std::string>())
                           == asked.end())
                || state_of("j")(l);
        });
        ASSERT_FALSE(line.is_null());
        if (line.value("event", "") != "ssh://hostkey") {
            ASSERT_EQ(member(line, "/payload/state"), "connected") << line.dump();
            break;
        }
        EXPECT_EQ(member(line, "/payload/sessionId"), "j");
        asked.push_back(member(line, "/payload/host").get<std::string>());
        ipc.call("ssh_hostkey_answer", Json { { "sessionId", "j" }, { "accept", true } });
    }
    // The order is part of the check: the jump host must be asked about before the target behind
    // it.
    EXPECT_EQ(asked, (std::vector<std::string> { "127.0.0.1", "localhost" }));
    write("j", "echo via-$((40+2))\n");
    EXPECT_TRUE(wait_output(30, "via-42")) << output(30);
    write("j", "exit 0\n");
    auto const ended = ipc.wait_for(
        [&](Json const& l) { return state_of("j")(l) && member(l, "/payload/state") != "connected"; });
    EXPECT_EQ(member(ended, "/payload/state"), "disconnected");
}

TEST_F(SshShell, AJumpChainThatLoopsIsRefused)
{
    auto const cred = credential(current_user(), "key", s_sshd->client_key());
    auto const first = connection(cred);
    auto const second = connection(cred, "127.0.0.1", nullptr, Json { { "jumpHostId", first } });
    // The loop can only be closed by an update, since a connection needs an id before another can
    // refer to it. Afterwards first goes through second, and second through first.
    auto const update = ipc.call("connection_save",
        Json { { "connection",
            { { "id", first }, { "tenantId", m_tenant }, { "name", "Server" }, { "protocol", "ssh" },
                { "host", "127.0.0.1" }, { "port", s_sshd->port() }, { "credentialId", cred },
                { "settings", { { "jumpHostId", second } } } } } });
    // Getting the same id back shows that the record was changed and not added anew; with a new
    // record there would be no loop.
    ASSERT_EQ(update.value("id", ""), first) << update.dump();
    ASSERT_TRUE(open("loop", first, 31).is_null());
    auto const state = ipc.wait_for(state_of("loop"))["payload"];
    EXPECT_EQ(member(state, "/message"), "Jump-Host Server: Jump-Host-Kette enthält eine Schleife.");
    // No question at all means the chain was refused before any server had shown its key.
    EXPECT_EQ(std::ranges::count_if(ipc.other_lines(), event_named("ssh://hostkey")), 0);
}

// A listener with backlog 0 that already holds one connection lets the next one hang in the handshake.
TEST_F(SshShell, AConnectThatHangsEndsAtTheDeadline)
{
    int const listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port in the address is still 0, so the system picks a free one, and getsockname below
    // reads which one it was.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    // This connection is not accepted and so fills the queue. Linux then drops further connection
    // requests without refusing them, which makes the client wait instead of failing at once. Both
    // sockets stay open until the time has been measured.
    int const holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    auto const port = ntohs(address.sin_port);

    auto const id = connection(credential(current_user(), "key", s_sshd->client_key()), "127.0.0.1", port);
    auto const started = std::chrono::steady_clock::now();
    ASSERT_TRUE(open("d", id, 50).is_null());
    auto const state = ipc.wait_for(state_of("d"), 60s)["payload"];
    auto const took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(member(state, "/message"),
        "Zeitüberschreitung beim Verbinden mit 127.0.0.1:" + std::to_string(port) + ".");
    // Without the deadline the handshake hangs until libssh's own 150 seconds.
    EXPECT_GE(took, 14s);
    // Together with the lower bound this tells the deadline from both a quick refusal and a hang.
    // The wait above allows 60 seconds, so a late end is still seen and measured here.
    EXPECT_LE(took, 45s);
    close(holder);
    close(listener);
}

// Both sessions run against a frozen server; the one with keepalives ends after five silent intervals,
// the one without stays and goes on once the server runs again.
TEST_F(SshShell, KeepalivesEndAFrozenSessionAndNoKeepalivesKeepIt)
{
    auto const cred = credential(current_user(), "key", s_sshd->client_key());
    // The setting is given once as a number and once as text, so both forms are covered; 0 turns
    // keepalives off.
    auto const ticking = connection(cred, "127.0.0.1", nullptr, Json { { "keepaliveSecs", 1 } });
    auto const quiet = connection(cred, "127.0.0.1", nullptr, Json { { "keepaliveSecs", "0" } });
    ASSERT_TRUE(open("tick", ticking, 60).is_null());
    ASSERT_EQ(accept_and_wait("tick")["state"], "connected");
    ASSERT_TRUE(open("quiet", quiet, 61).is_null());
    ASSERT_EQ(accept_and_wait("quiet")["state"], "connected");

    // Both sessions are connected by now, so any state after this position comes from the freeze.
    auto const from = ipc.other_lines().size();
    // Stopped processes keep their sockets open and the kernel still acknowledges data, so only
    // the missing SSH replies can show the client that the server is frozen.
    s_sshd->signal_connections(SIGSTOP);
    auto const ended = ipc.wait_for(
        [&](Json const& l) { return state_of("tick")(l) && member(l, "/payload/state") != "connected"; }, 30s,
        from);
    // The processes are resumed before anything is asserted. A failed assertion leaves the test at
    // once, and they would stay stopped on the server that later tests share.
    s_sshd->signal_connections(SIGCONT);
    ASSERT_FALSE(ended.is_null()) << "a frozen server held the session";
    EXPECT_EQ(member(ended, "/payload/state"), "disconnected");
    // The session without keepalives must not have reported any state since the freeze, not even a
    // short loss.
    for (auto it = ipc.other_lines().begin() + static_cast<std::ptrdiff_t>(from);
         it != ipc.other_lines().end(); ++it)
        EXPECT_FALSE(state_of("quiet")(*it)) << it->dump();

    write("quiet", "echo awake-$((40+2))\n");
    EXPECT_TRUE(wait_output(61, "awake-42")) << output(61);
}

// One login and its outcome. A null kind means a connection without a credential, and a null
// passphrase differs from "": the first sends none, the second sends an empty one.
struct LoginCase {
    char const* label;
    char const* kind;
    int secret; // 0 none, 1 the authorised key, 2 a key not authorised, 3 an encrypted key, 4 no key text
    char const* passphrase;
    char const* message; // null: connected
};

class SshLogin : public SshShell, public testing::WithParamInterface<LoginCase> { };

TEST_P(SshLogin, EndsAsTheTableSays)
{
    auto const& row = GetParam();
    Json secret = nullptr;
    if (row.secret == 1)
        secret = s_sshd->client_key();
    if (row.secret == 2 || row.secret == 3) {
        auto const path = data.path() / "other";
        // The passphrase lands between the single quotes, so for case 2 they stay empty and the
        // key is unencrypted. cat puts the private key on the output, and the public half is not
        // given to the server.
        auto const made = run_shell(std::string("ssh-keygen -q -t ed25519 -N '")
            + (row.secret == 3 ? "geheim" : "") + "' -f " + path.string() + " && cat " + path.string());
        ASSERT_TRUE(made);
        secret = *made;
    }
    if (row.secret == 4)
        secret = "kein Schlüssel";
    // The secret is stored as it stands, even when it is no key; the mistake is expected to show
    // only when the session is opened.
    auto const id = row.kind ? connection(credential(
                        current_user(), row.kind, secret, row.passphrase ? Json(row.passphrase) : Json()))
                             : connection(nullptr);
    ASSERT_TRUE(open("l", id, 5).is_null());
    // Cases that fail before the server is reached bring no host-key question; accept_and_wait
    // then returns the error state directly.
    auto const state = accept_and_wait("l");
    if (!row.message) {
        EXPECT_EQ(member(state, "/state"), "connected") << state.dump();
        return;
    }
    EXPECT_EQ(member(state, "/state"), "error");
    EXPECT_EQ(member(state, "/message"), row.message);
}

// An empty passphrase must act like none at all for an unencrypted key. For text that is no key
// the message depends on the passphrase: with one, the passphrase is blamed, without one, the
// format. In the last row the same text serves as a password, which this server does not offer as
// a login method. The labels become part of the test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(All, SshLogin,
    testing::Values(LoginCase { "authorised_key", "key", 1, nullptr, nullptr },
        LoginCase { "authorised_key_empty_passphrase", "key", 1, "", nullptr },
        LoginCase { "no_credential", nullptr, 0, nullptr, "Keine Credentials hinterlegt." },
        LoginCase { "other_key", "key", 2, nullptr,
            "Anmeldung fehlgeschlagen – Benutzername, Passwort oder Schlüssel wurde abgelehnt." },
        LoginCase { "encrypted_without_passphrase", "key", 3, nullptr,
            "Der private Schlüssel ist mit einer Passphrase geschützt." },
        LoginCase { "encrypted_wrong_passphrase", "key", 3, "falsch",
            "Die Passphrase für den privaten Schlüssel ist falsch." },
        LoginCase { "not_a_key", "key", 4, nullptr,
            "Der private Schlüssel kann nicht gelesen werden: kein unterstütztes Schlüsselformat" },
        LoginCase { "not_a_key_with_passphrase", "key", 4, "x",
            "Die Passphrase für den privaten Schlüssel ist falsch." },
        LoginCase { "password_not_offered", "password", 4, nullptr,
            "Anmeldung fehlgeschlagen – Benutzername, Passwort oder Schlüssel wurde abgelehnt." }),
    [](auto const& info) { return std::string(info.param.label); });

TEST_F(SshShell, UnreachableTargetsFailWithTheirTexts)
{
    auto const cred = credential(current_user(), "key", s_sshd->client_key());
    struct Target {
        std::string host;
        Json port;
        std::string message;
    };
    // Nothing listens on port 1 of the loopback address.
    std::vector<Target> const targets {
        { "   ", nullptr, "Für diese Verbindung ist kein Host eingetragen." },
        { "127.0.0.1", 1, "127.0.0.1:1 ist nicht erreichbar: Verbindung abgelehnt (os error 111)" },
        { unresolvable_host, 2222, unresolvable_host_text(2222) },
    };
    int channel = 10;
    for (auto const& target : targets) {
        // The session is named after its channel, which rises with each target, so the three
        // sessions do not share an id or a channel.
        auto const session = "u:" + std::to_string(channel);
        auto const from = ipc.other_lines().size();
        ASSERT_TRUE(open(session, connection(cred, target.host, target.port), channel++).is_null());
        auto const state = ipc.wait_for(state_of(session), 30s, from)["payload"];
        EXPECT_EQ(member(state, "/state"), "error");
        EXPECT_EQ(member(state, "/message"), target.message);
    }
    // An unknown connection is answered in the reply itself as a plain text, unlike the targets
    // above, whose failures arrive as a state event.
    EXPECT_EQ(ipc.call("ssh_open",
                  Json { { "sessionId", "x" }, { "connectionId", "missing" }, { "login", nullptr },
                      { "cols", 80 }, { "rows", 24 }, { "onData", "__CHANNEL__:99" } }),
        "Nicht gefunden: Verbindung missing");
}

// The jump host looks the target up and connects to it itself, and answers a failure in its
// resolver's or its system's English; the user reads it in German, and the jump host still serves.
TEST_F(SshShell, AJumpTargetThatCannotBeReachedIsNamedInGerman)
{
    auto const cred = credential(current_user(), "key", s_sshd->client_key());
    auto const jump = connection(cred);
    // The port was free a moment ago and nothing is started on it, so the jump host's attempt to
    // connect is refused.
    auto const port = free_port();
    struct Target {
        std::string host;
        int port;
        std::string message;
    };
    std::vector<Target> const targets {
        { unresolvable_host, 2222, unresolvable_host_text(2222) },
        { "127.0.0.1", port,
            "127.0.0.1:" + std::to_string(port)
                + " ist nicht erreichbar: Verbindung abgelehnt (os error 111)" },
    };
    int channel = 31;
    for (auto const& target : targets) {
        auto const session = "jn:" + std::to_string(channel);
        auto const from = ipc.other_lines().size();
        auto const id = connection(cred, target.host, target.port, Json { { "jumpHostId", jump } });
        ASSERT_TRUE(open(session, id, channel++).is_null());
        // Only the first target brings a question, the one for the jump host. Its key is known in
        // the second round, which goes straight to the error state.
        auto const line = ipc.wait_for(
            [&](Json const& l) { return l.value("event", "") == "ssh://hostkey" || state_of(session)(l); },
            30s, from);
        ASSERT_FALSE(line.is_null());
        if (line.value("event", "") == "ssh://hostkey")
            ipc.call("ssh_hostkey_answer", Json { { "sessionId", session }, { "accept", true } });
        auto const state = ipc.wait_for(state_of(session), 30s, from)["payload"];
        EXPECT_EQ(member(state, "/state"), "error");
        EXPECT_EQ(member(state, "/message"), target.message);
    }
    // Uses the jump host as a target of its own, on the next unused channel, to show that the
    // failed attempts did not harm it.
    ASSERT_TRUE(open("after", jump, channel).is_null());
    EXPECT_EQ(member(accept_and_wait("after"), "/state"), "connected");
}

struct KeyFormatCase {
    char const* label;
    char const* keygen; // the ssh-keygen options of the key
    char const* passphrase; // given when the key is made and stored with it
};
class SshKeyFormat : public SshShell, public testing::WithParamInterface<KeyFormatCase> { };

// Each key is authorised, so a failure can only come from reading it.
TEST_P(SshKeyFormat, LogsIn)
{
    auto const& row = GetParam();
    auto const path = (data.path() / "key").string();
    // The quotes keep an empty passphrase as an argument of its own, which makes an unencrypted
    // key without a prompt. The output is the private key that is stored below.
    auto const made = run_shell(std::string("ssh-keygen -q ") + row.keygen + " -N '" + row.passphrase
        + "' -f " + path + " && cat " + path);
    ASSERT_TRUE(made) << row.keygen;
    auto const public_key = run_shell("cat " + path + ".pub");
    ASSERT_TRUE(public_key);
    // The key is added to the suite's running server before the session opens. Keys of earlier
    // cases stay in that file, but each case logs in with a new key of its own.
    s_sshd->authorize(*public_key);
    // The test looks at the first character, so an empty passphrase is stored as null and any
    // other as its text.
    auto const id = connection(
        credential(current_user(), "key", *made, *row.passphrase ? Json(row.passphrase) : Json()));
    ASSERT_TRUE(open("f", id, 70).is_null());
    auto const state = accept_and_wait("f");
    EXPECT_EQ(member(state, "/state"), "connected") << state.dump();
}

// Covers the three containers ssh-keygen can write: PEM, PKCS8 and, without -m, OpenSSH's own
// format. The encrypted rows check that the stored passphrase opens each of them.
INSTANTIATE_TEST_SUITE_P(All, SshKeyFormat,
    testing::Values(KeyFormatCase { "pem_rsa", "-t rsa -b 2048 -m PEM", "" },
        KeyFormatCase { "pem_rsa_encrypted", "-t rsa -b 2048 -m PEM", "geheim" },
        KeyFormatCase { "pkcs8_ecdsa", "-t ecdsa -b 256 -m PKCS8", "" },
        KeyFormatCase { "pkcs8_ecdsa_encrypted", "-t ecdsa -b 256 -m PKCS8", "geheim" },
        KeyFormatCase { "openssh_rsa_encrypted", "-t rsa -b 2048", "geheim" }),
    [](auto const& info) { return std::string(info.param.label); });

// One password login. When stored is false the connection has no credential, and name and password
// travel with the opening call instead.
struct PasswordCase {
    char const* label;
    bool stored; // false: the login is typed for a connection without credential
    bool right_password;
    char const* message; // null: connected
};

// Password logins go through PAM's keyboard-interactive login of a local test user.
class SshPassword : public SshShell, public testing::WithParamInterface<PasswordCase> {
protected:
    // Hides the base class's function of the same name, so this suite's server also offers
    // keyboard-interactive login. The inherited tear-down deletes both objects, as they sit in the
    // same static members.
    static void SetUpTestSuite()
    {
        s_dir = new FixtureDir();
        s_sshd = new Sshd(s_dir->path(), KeyboardInteractive::Yes);
    }

    void SetUp() override
    {
        // Name and password are read as two words split by white space. If the file cannot be
        // read, the name stays empty and the test is skipped; the skip returns from here, so
        // neither the base set-up nor the test body runs.
        std::ifstream in(VANTOREL_SSH_TEST_USER_FILE);
        in >> m_user >> m_password;
        if (m_user.empty())
            GTEST_SKIP() << "password logins need a local test user, which only root can create";
        SshShell::SetUp();
    }

    std::string m_user;
    std::string m_password;
};

TEST_P(SshPassword, LogsInAsTheTableSays)
{
    auto const& row = GetParam();
    // The wrong password is the right one with a letter added, so it differs from it whatever the
    // file holds.
    auto const password = row.right_password ? m_password : m_password + "x";
    Json login = nullptr;
    std::string id;
    if (row.stored) {
        id = connection(credential(m_user, "password", password));
    } else {
        id = connection(nullptr);
        login = Json { { "username", m_user }, { "password", password } };
    }
    // Called directly because open() always sends a null login. With a stored credential the login
    // is null here as well.
    ASSERT_TRUE(ipc.call("ssh_open",
                       Json { { "sessionId", "p" }, { "connectionId", id }, { "login", login },
                           { "cols", 80 }, { "rows", 24 }, { "onData", "__CHANNEL__:40" } })
                    .is_null());
    auto const state = accept_and_wait("p");
    if (row.message) {
        EXPECT_EQ(member(state, "/message"), row.message);
        return;
    }
    ASSERT_EQ(member(state, "/state"), "connected") << state.dump();
    // The name printed by the server shows that the session runs as the test user and not as the
    // account running the tests. The echoed command does not contain that name.
    write("p", "id -un\n");
    EXPECT_TRUE(wait_output(40, m_user + "\r\n")) << output(40);
}

// The wrong password must give the same text as a refused key, so the user is not told which part
// of the login was rejected.
INSTANTIATE_TEST_SUITE_P(All, SshPassword,
    testing::Values(PasswordCase { "stored", true, true, nullptr },
        PasswordCase { "typed", false, true, nullptr },
        PasswordCase { "wrong", true, false,
            "Anmeldung fehlgeschlagen – Benutzername, Passwort oder Schlüssel wurde abgelehnt." }),
    [](auto const& info) { return std::string(info.param.label); });

} // namespace
