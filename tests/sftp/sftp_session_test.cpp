/*
 * Drives the program under test through its JSON commands against sshd servers on the same
 * machine, and checks both the replies and the files left on disk. The servers are started once
 * for the group, while a test gets its own data folder, work folder and program process. Set-up
 * goes from the vault to a tenant to a key credential; a test then saves a connection, opens a
 * session on it and sends commands. Transfers report through events, which are kept in one growing
 * list of lines, so a test notes the list's length before it starts one and searches from there.
 * Because server and client share a file system, results on the remote side are read directly as
 * well.
 */
#include "ssh_harness.h"

#include "fixtures/reply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <pwd.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// The servers run on this machine, so the account that runs the tests is also the one the
// credential logs in with.
std::string current_user()
{
    return getpwuid(getuid())->pw_name;
}

std::string home_folder()
{
    return getpwuid(getuid())->pw_dir;
}

// The stream is a temporary and closes at the end of the statement, so the content is in the file
// before the next step, such as a chmod or a transfer, looks at it. An existing file is cut to the
// new text; a missing parent folder is not created.
void write_file(fs::path const& path, std::string const& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A file that is missing reads as an empty text, so a comparison with expected content fails as an
// ordinary test failure.
std::string read_text(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The digest is the first 64 characters of the output line (256 bits at 4 bits per hex digit). The
// file name after it has to go, or equal files at different paths would compare as different. The
// path stands in single quotes and so must not contain one.
std::string sha256(fs::path const& path)
{
    auto const out = run_shell("sha256sum '" + path.string() + "'");
    return out ? out->substr(0, 64) : "";
}

// Every name below the folder, "/"-separated and sorted, folders marked with a trailing "/".
std::vector<std::string> tree_of(fs::path const& root)
{
    std::vector<std::string> names;
    // The iterator does not descend into links to folders by default, so such a link appears as
    // one name without what lies behind it.
    for (auto const& entry : fs::recursive_directory_iterator(root)) {
        auto name = fs::relative(entry.path(), root).string();
        // is_directory() follows links; the second test keeps a link to a folder from being marked
        // like a real one. "dir-link" would be listed as it is, "deep" as "deep/".
        if (entry.is_directory() && !entry.is_symlink())
            name += "/";
        names.push_back(name);
    }
    // Directory order is unspecified, and the tests compare the whole list with a fixed one.
    std::ranges::sort(names);
    return names;
}

// A UNIX socket bound at a path, closed with the object; the file stays for the test's folder to remove.
class UniqueSocket {
public:
    // bind() is what creates the socket file. A failure on the way leaves m_bound false, so the
    // test has to ask bound() before it relies on the file.
    explicit UniqueSocket(fs::path const& path)
        : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        auto const text = path.string();
        // sun_path is a fixed array that must also hold the terminating NUL: a path exactly as
        // long as the array is refused too. The zeroed struct supplies the NUL after the copied
        // text.
        if (m_fd < 0 || text.size() >= sizeof address.sun_path)
            return;
        std::ranges::copy(text, address.sun_path);
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr const*>(&address), sizeof address) == 0;
    }
    // A copy would close the same descriptor a second time, by when the number may belong to
    // something else.
    UniqueSocket(UniqueSocket const&) = delete;
    UniqueSocket& operator=(UniqueSocket const&) = delete;
    ~UniqueSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool bound() const { return m_bound; }

private:
    int m_fd = -1;
    bool m_bound = false;
};

// One sshd with sftp-server and one without for the whole group; each test gets a harness with a fresh
// data folder and a folder of its own to work in.
class SftpSession : public testing::Test {
protected:
    // The folders get their mode by chmod because the one create_directories gives them depends on
    // the umask of whoever runs the tests.
    static void SetUpTestSuite()
    {
        s_dir = new FixtureDir();
        for (auto const* name : { "with", "without" }) {
            fs::create_directories(s_dir->path() / name);
            chmod((s_dir->path() / name).c_str(), 0755);
        }
        s_sshd = new Sshd(s_dir->path() / "with", KeyboardInteractive::No, SftpSubsystem::Yes);
        // Built without SftpSubsystem::Yes: logging in works, but a request for SFTP is turned
        // down.
        s_plain_sshd = new Sshd(s_dir->path() / "without");
        fs::create_directories(s_dir->path() / "hostile");
        chmod((s_dir->path() / "hostile").c_str(), 0755);
        // This sshd starts a Python script in place of sftp-server, so that replies a regular
        // server would not give can be sent over a real SSH connection.
        s_hostile_sshd = new Sshd(s_dir->path() / "hostile", KeyboardInteractive::No, SftpSubsystem::Yes,
            std::string("/usr/bin/python3 ") + VANTOREL_HOSTILE_SFTP_SERVER);
    }
    // The servers go before the folder that holds their files.
    static void TearDownTestSuite()
    {
        delete s_sshd;
        delete s_plain_sshd;
        delete s_hostile_sshd;
        delete s_dir;
    }

    // The order is fixed by the ids: the credential names the tenant, and connection() names both.
    // Sending an empty id asks for a new entry, whose id comes back in the reply. An ASSERT ends
    // the set-up at the first step that fails, since what follows would only fail for lack of an
    // id.
    void SetUp() override
    {
        ASSERT_TRUE(s_sshd->running());
        auto const vault = ipc.call(
            "vault_setup", Json { { "password", "Korrekt-Pferd-Batterie" }, { "remember", false } });
        // ipc.call() gives null for a command that succeeds without a value; anything else here is
        // the reason of the failure and goes into the message.
        ASSERT_TRUE(vault.is_null()) << vault.dump();
        auto const tenant = ipc.call("tenant_save", Json { { "tenant", { { "id", "" }, { "name", "T" } } } });
        m_tenant = text_at(tenant, "/id");
        ASSERT_FALSE(m_tenant.empty()) << tenant.dump();
        auto const credential = ipc.call("credential_save",
            Json { { "credential",
                       { { "id", "" }, { "tenantId", m_tenant }, { "name", "C" },
                           { "username", current_user() }, { "kind", "key" } } },
                { "secret", s_sshd->client_key() }, { "passphrase", nullptr } });
        m_credential = text_at(credential, "/id");
        ASSERT_FALSE(m_credential.empty()) << credential.dump();
        chmod(work.path().c_str(), 0755);
    }

    // Saves a new connection on every call, so a test may have several with different settings.
    // Without a server it points at the regular sshd.
    std::string connection(Json settings = Json::object(), Sshd* server = nullptr)
    {
        if (!server)
            server = s_sshd;
        // The credential holds the client key made for the "with" server. Another server accepts
        // it only once the matching public key is authorized there.
        if (server != s_sshd)
            server->authorize(read_text(s_dir->path() / "with" / "client.pub"));
        auto const saved = ipc.call("connection_save",
            Json { { "connection",
                { { "id", "" }, { "tenantId", m_tenant }, { "name", "Server" }, { "protocol", "sftp" },
                    { "host", "127.0.0.1" }, { "port", server->port() }, { "credentialId", m_credential },
                    { "settings", settings } } } });
        return text_at(saved, "/id");
    }

    // sftp_open, accepting the host-key question that each fresh data folder asks once per server.
    Json open(std::string const& session_id, std::string const& connection_id, Sshd* server = nullptr)
    {
        // The server has to be the one the connection was saved for: its port decides whether a
        // host-key question is expected. With the wrong one, the question might be left unanswered
        // and the open would stall.
        if (!server)
            server = s_sshd;
        int const id = ipc.send("sftp_open",
            Json { { "sessionId", session_id }, { "connectionId", connection_id }, { "login", nullptr } });
        // The program asks about a host key once per server and data folder. For a port already in
        // m_known no question comes, and waiting for one would cost the full 20 s.
        if (m_known.contains(server->port()))
            return ipc.reply(id, 40s);
        m_known.insert(server->port());
        // The search starts at m_seen and compares the session id, so a question answered for an
        // earlier open is not taken for this one.
        auto const asked = ipc.wait_for(
            [&](Json const& line) {
                return line.value("event", "") == "ssh://hostkey"
                    && member(line, "/payload/sessionId") == session_id;
            },
            20s, m_seen);
        // Lines received so far are behind the next search.
        m_seen = ipc.other_lines().size();
        // An open that fails before the host key is looked at asks nothing. It is then not
        // answered, and the reply below carries the error to the test.
        if (!asked.is_null())
            ipc.call("ssh_hostkey_answer", Json { { "sessionId", session_id }, { "accept", true } });
        return ipc.reply(id, 40s);
    }

    // Opens the default server and gives the start folder. Most tests want only the open session
    // and ignore the result.
    std::string open_home(std::string const& session_id = "v:1")
    {
        auto const reply = open(session_id, connection());
        EXPECT_TRUE(is_ok(reply));
        return text_at(reply, "/value/home");
    }

    // Returns the whole reply with its "ok", "value" and "error", which tests of failures need.
    // ipc.call() instead gives the bare value or the bare error text.
    Json call(std::string const& cmd, Json const& args) { return ipc.reply(ipc.send(cmd, args), 40s); }

    // Starts a transfer and returns its events up to the final one.
    std::vector<Json> transfer(std::string const& transfer_id, std::string const& direction, Json items,
        std::string const& conflict = "overwrite", std::string const& session_id = "v:1")
    {
        // Taken before the command is sent: events may arrive before the command's own reply, and
        // a position taken afterwards would miss "preparing".
        auto const from = ipc.other_lines().size();
        auto const started = ipc.call("sftp_transfer",
            Json { { "sessionId", session_id }, { "transferId", transfer_id }, { "direction", direction },
                { "items", items }, { "conflict", conflict } });
        // The reply only says that the transfer was accepted. How it went is told by the final
        // event.
        EXPECT_TRUE(started.is_null()) << started.dump();
        return events_until_end(transfer_id, from);
    }

    // A fresh folder below the test's work folder.
    fs::path folder(std::string const& name) const
    {
        // A folder that exists already is no failure, so the same name can be asked for again.
        auto const path = work.path() / name;
        fs::create_directories(path);
        return path;
    }

    // A sparse file: no disk space on either side until it is copied. 64G is too big to be copied
    // before a test is done with it, however slowly the test runs.
    static void sparse(fs::path const& file, std::string const& size = "64G")
    {
        EXPECT_TRUE(run_shell("truncate -s " + size + " '" + file.string() + "'")) << file;
    }

    // Starts a transfer of one item and returns once it has copied bytes, so it is surely under way.
    void start_copying(
        std::string const& transfer_id, std::string const& direction, Json const& one_item, std::size_t from)
    {
        // Unlike transfer(), this returns while the copy goes on. The session is fixed to "v:1",
        // and a file already at the target is overwritten.
        auto const started = ipc.call("sftp_transfer",
            Json { { "sessionId", "v:1" }, { "transferId", transfer_id }, { "direction", direction },
                { "items", Json::array({ one_item }) }, { "conflict", "overwrite" } });
        EXPECT_TRUE(started.is_null()) << started.dump();
        // An event with more than 0 bytes is the proof. The first "running" event comes before any
        // content is copied and would be too early for a test that cancels or freezes the copy.
        auto const copying = ipc.wait_for(
            [&](Json const& line) {
                return line.value("event", "") == "sftp://transfer"
                    && member(line, "/payload/transferId") == transfer_id
                    && member(line, "/payload/bytes") > 0;
            },
            // Only a failed test waits this long: opening and starting take seconds on a loaded machine.
            120s, from);
        EXPECT_FALSE(copying.is_null()) << transfer_id << " copied nothing";
    }

    // Tests unpack this as [local, remote, from], so the order of the fields matters. The first
    // two have the same type, and swapping them would still compile.
    struct Running {
        fs::path local;
        fs::path remote;
        // Length of the list of received lines just before the transfer started;
        // events_until_end() begins there.
        std::size_t from;
    };

    // Opens "v:1" and starts copying a 64G sparse "big.bin" from "remote" to "local" (download) or back.
    Running running_transfer(std::string const& transfer_id, std::string const& direction)
    {
        Running running { folder("local"), folder("remote"), 0 };
        bool const down = direction == "download";
        // The source lies on the side the copy starts from: a download reads remote/big.bin and
        // writes into "local", an upload does the reverse. The target folder starts out empty,
        // which lets tests check for leftovers with is_empty().
        auto const source = (down ? running.remote : running.local) / "big.bin";
        sparse(source);
        open_home();
        // Taken after the open, whose host-key event is of no interest, and before the start,
        // whose events all are.
        running.from = ipc.other_lines().size();
        start_copying(transfer_id, direction,
            item(source, down ? running.local : running.remote, "big.bin", false), running.from);
        return running;
    }

    // Waits for the transfer's end and then gathers its payloads in order of arrival. The search
    // covers lines received earlier, so it also works once the transfer has ended or the program
    // has finished.
    std::vector<Json> events_until_end(std::string const& transfer_id, std::size_t from)
    {
        auto const last = ipc.wait_for(
            [&](Json const& line) {
                if (line.value("event", "") != "sftp://transfer"
                    || member(line, "/payload/transferId") != transfer_id)
                    return false;
                // These three states are final; "preparing" and "running" are passed over.
                auto const state = member(line, "/payload/state");
                return state == "done" || state == "cancelled" || state == "error";
            },
            // Only a failed test waits this long; a loaded machine copies slowly.
            120s, from);
        EXPECT_FALSE(last.is_null()) << "no final event for " << transfer_id;
        std::vector<Json> events;
        // A second pass over the same range, because the wait returns only the last event. Other
        // transfers' lines lie in between and are filtered by id.
        for (auto i = from; i < ipc.other_lines().size(); ++i) {
            auto const& line = ipc.other_lines()[i];
            if (line.value("event", "") == "sftp://transfer"
                && member(line, "/payload/transferId") == transfer_id)
                events.push_back(member(line, "/payload"));
        }
        return events;
    }

    // `name` is the name at the destination and need not match the source: { "/w/source",
    // "/w/remote", "tree" } creates /w/remote/tree. `is_dir` must tell a folder from a single
    // file.
    static Json item(fs::path const& src, fs::path const& dst_dir, std::string const& name, bool is_dir)
    {
        return Json { { "src", src.string() }, { "dstDir", dst_dir.string() }, { "name", name },
            { "isDir", is_dir } };
    }

    // Shared by the tests of the group and created by SetUpTestSuite; changes such as an
    // authorized key stay in place from one test to the next.
    static FixtureDir* s_dir;
    static Sshd* s_sshd;
    static Sshd* s_plain_sshd;
    static Sshd* s_hostile_sshd;
    FixtureDir data;
    FixtureDir work;
    // Declared after `data` because it starts on that folder, and destroyed before it, so the
    // process is gone when the folder is removed.
    IpcProcess ipc { data.path() };
    std::string m_tenant;
    std::string m_credential;
    // How far open() has read the received lines in its search for host-key questions.
    std::size_t m_seen = 0;
    // Ports whose host key this test's data folder has accepted. It starts empty for a new test,
    // as the data folder does.
    std::set<std::uint16_t> m_known;
};

FixtureDir* SftpSession::s_dir = nullptr;
Sshd* SftpSession::s_sshd = nullptr;
Sshd* SftpSession::s_plain_sshd = nullptr;
Sshd* SftpSession::s_hostile_sshd = nullptr;

TEST_F(SftpSession, StartFolderFromRemotePathOrTheCanonicalHome)
{
    // The expected home is resolved like the server's answer: if the home path contains a link,
    // the two would differ otherwise.
    auto const home = fs::canonical(home_folder()).string();
    struct Case {
        Json settings;
        std::string home;
    };
    // Only a path that names an existing folder is used. An empty text, a number, a missing folder
    // at either depth and a plain file fall back to the home folder without an error. " /etc"
    // shows that blanks are not trimmed: it is taken as it stands and not found.
    std::vector<Case> const cases {
        { Json::object(), home },
        { Json { { "remotePath", "" } }, home },
        { Json { { "remotePath", 5 } }, home },
        { Json { { "remotePath", "/etc" } }, "/etc" },
        { Json { { "remotePath", " /etc" } }, home },
        { Json { { "remotePath", "/nope/x" } }, home },
        { Json { { "remotePath", "/nope" } }, home },
        { Json { { "remotePath", "/etc/hostname" } }, home },
    };
    int n = 0;
    for (auto const& c : cases) {
        auto const session = "v:" + std::to_string(++n);
        auto const reply = open(session, connection(c.settings));
        ASSERT_TRUE(is_ok(reply)) << c.settings.dump();
        // Comparing the whole value also catches a field too many.
        EXPECT_EQ(member(reply, "/value").dump(), Json({ { "home", c.home } }).dump()) << c.settings.dump();
        ipc.call("sftp_close", Json { { "sessionId", session } });
    }
}

TEST_F(SftpSession, ListsModesTimesDotfilesAndLinks)
{
    auto const root = work.path() / "list";
    fs::create_directories(root / "sub");
    write_file(root / "file.txt", "12345");
    write_file(root / ".hidden", "");
    // 04644 is the set-user-ID bit plus rw-r--r--. The expected text below is "-rw-r--r--": the
    // extra bit is not shown as an "s".
    chmod((root / "file.txt").c_str(), 04644);
    chmod((root / "sub").c_str(), 0755);
    fs::create_symlink(root / "sub", root / "to-sub");
    fs::create_symlink(root / "missing", root / "dangling");
    // Access and modification time in seconds. The listing gives milliseconds, so 1,700,000,000
    // becomes 1,700,000,000,000. It has to be set after the file is written, since writing renews
    // the time.
    timeval times[2] = { { 1'700'000'000, 0 }, { 1'700'000'000, 0 } };
    utimes((root / "file.txt").c_str(), times);
    open_home();

    // Asked with and without a trailing slash: the entries' paths must be the same, with no "//"
    // in them.
    for (auto const& folder : { root.string(), root.string() + "/" }) {
        auto const reply = call("sftp_list", Json { { "sessionId", "v:1" }, { "path", folder } });
        ASSERT_TRUE(is_ok(reply));
        // Servers list in no particular order, so entries are looked up by name.
        std::map<std::string, Json> by_name;
        for (auto const& entry : member(reply, "/value"))
            by_name[text_at(entry, "/name")] = entry;
        // file.txt, .hidden, sub, to-sub and dangling: hidden files are included, "." and ".." are
        // not.
        ASSERT_EQ(by_name.size(), 5u) << reply.dump();
        auto const file = by_name["file.txt"];
        EXPECT_EQ(file.dump(),
            Json({ { "name", "file.txt" }, { "path", (root / "file.txt").string() }, { "isDir", false },
                     { "isLink", false }, { "size", 5 }, { "modified", 1'700'000'000'000 },
                     { "permissions", "-rw-r--r--" } })
                .dump());
        EXPECT_EQ(by_name["sub"]["permissions"], "drwxr-xr-x");
        EXPECT_TRUE(by_name["sub"]["isDir"]);
        EXPECT_TRUE(by_name["to-sub"]["isLink"]);
        // For a link, isDir tells about the target, while the permissions, with their leading "l",
        // are the link's own.
        EXPECT_TRUE(by_name["to-sub"]["isDir"]);
        EXPECT_EQ(by_name["to-sub"]["permissions"], "lrwxrwxrwx");
        EXPECT_TRUE(by_name["dangling"]["isLink"]);
        // With no target to look at, a dangling link counts as no folder and does not make the
        // listing fail.
        EXPECT_FALSE(by_name["dangling"]["isDir"]);
        EXPECT_EQ(by_name[".hidden"]["size"], 0);
    }
    // Joining at the root must give "/etc", not "//etc".
    auto const root_listing = call("sftp_list", Json { { "sessionId", "v:1" }, { "path", "/" } });
    ASSERT_TRUE(is_ok(root_listing));
    for (auto const& entry : member(root_listing, "/value"))
        EXPECT_EQ(member(entry, "/path"), "/" + text_at(entry, "/name")) << entry.dump();
    // A relative folder stays relative: the entries are "./name" and are not resolved to absolute
    // paths.
    auto const dot_listing = call("sftp_list", Json { { "sessionId", "v:1" }, { "path", "." } });
    ASSERT_TRUE(is_ok(dot_listing));
    for (auto const& entry : member(dot_listing, "/value"))
        EXPECT_EQ(member(entry, "/path"), "./" + text_at(entry, "/name")) << entry.dump();
}

TEST_F(SftpSession, FailuresThroughTheErrorRuleAndAfterClose)
{
    open_home();
    auto const missing = call("sftp_list", Json { { "sessionId", "v:1" }, { "path", "/nope/x" } });
    EXPECT_EQ(text_at(missing, "/error"), "Datei oder Ordner nicht gefunden (/nope/x)");
    auto const file = work.path() / "f";
    write_file(file, "x");
    // OpenSSH's server answers a mkdir over something that exists with its general failure code,
    // so the text can only say that the server refused.
    auto const made = call("sftp_mkdir", Json { { "sessionId", "v:1" }, { "path", file.string() } });
    EXPECT_EQ(
        text_at(made, "/error"), "SFTP-Fehler: Der Server hat den Vorgang abgelehnt (" + file.string() + ")");
    auto const renamed = call("sftp_rename",
        Json { { "sessionId", "v:1" }, { "from", file.string() }, { "to", (work.path() / "g").string() } });
    EXPECT_TRUE(is_ok(renamed));
    EXPECT_TRUE(fs::exists(work.path() / "g"));
    // The "/./" has to vanish, which shows that the answer is the server's resolved path and not
    // the text sent.
    auto const real
        = call("sftp_realpath", Json { { "sessionId", "v:1" }, { "path", work.path().string() + "/./" } });
    EXPECT_EQ(text_at(real, "/value"), fs::canonical(work.path()).string());

    EXPECT_TRUE(ipc.call("sftp_close", Json { { "sessionId", "v:1" } }).is_null());
    // Closing a session that is gone succeeds as well, so a caller need not know whether it is
    // still open.
    EXPECT_TRUE(ipc.call("sftp_close", Json { { "sessionId", "v:1" } }).is_null());
    for (auto const& cmd : { "sftp_list", "sftp_mkdir", "sftp_realpath" }) {
        auto const after = call(cmd, Json { { "sessionId", "v:1" }, { "path", "/" } });
        EXPECT_EQ(text_at(after, "/error"), "Die SFTP-Sitzung ist nicht mehr verbunden.") << cmd;
    }
    auto const transfer = ipc.call("sftp_transfer",
        Json { { "sessionId", "v:1" }, { "transferId", "t" }, { "direction", "upload" },
            { "items", Json::array() }, { "conflict", "skip" } });
    // Without a session the transfer is refused in the command's reply itself; there is no event
    // to wait for.
    EXPECT_EQ(transfer, "Die SFTP-Sitzung ist nicht mehr verbunden.");
}

TEST_F(SftpSession, DeleteRemovesTreesAndLinksButNeverFollowsThem)
{
    auto const kept = folder("kept");
    write_file(kept / "inside", "x");
    auto const tree = work.path() / "tree";
    fs::create_directories(tree / "a" / "b");
    write_file(tree / "a" / "b" / "c", "x");
    // One link inside the tree and one named directly: both must go as links, leaving the folder
    // they point to untouched.
    fs::create_symlink(kept, tree / "link");
    fs::create_symlink(kept, work.path() / "top-link");
    open_home();
    auto const removed = call("sftp_delete",
        Json { { "sessionId", "v:1" }, { "paths", { tree.string(), (work.path() / "top-link").string() } } });
    EXPECT_TRUE(is_ok(removed));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_FALSE(fs::is_symlink(work.path() / "top-link"));
    EXPECT_TRUE(fs::exists(kept / "inside"));
    // Nothing to delete is a success.
    auto const none = call("sftp_delete", Json { { "sessionId", "v:1" }, { "paths", Json::array() } });
    EXPECT_TRUE(is_ok(none));
    // The missing path comes first. Its error ends the command, so "kept", which exists, must
    // survive with its content.
    auto const missing = call("sftp_delete",
        Json { { "sessionId", "v:1" }, { "paths", { (work.path() / "nope").string(), kept.string() } } });
    EXPECT_EQ(text_at(missing, "/error"),
        "Datei oder Ordner nicht gefunden (" + (work.path() / "nope").string() + ")");
    EXPECT_TRUE(fs::exists(kept / "inside"));
}

TEST_F(SftpSession, TreeBothWaysWithEventOrderAndChecksums)
{
    auto const source = work.path() / "source";
    fs::create_directories(source / "empty");
    fs::create_directories(source / "deep" / "er");
    // 5 MiB of random bytes: blocks lost, repeated or put in the wrong place would change the
    // checksum, which a file of zeros would hide in part.
    ASSERT_TRUE(run_shell("head -c 5242880 /dev/urandom > '" + (source / "deep" / "big.bin").string() + "'"));
    write_file(source / "deep" / "er" / "small.txt", "klein");
    write_file(source / "top.txt", "oben");
    // In a folder's copy a link to a file is copied as its content, while links to folders and
    // links without a target are left out.
    fs::create_symlink(source / "deep", source / "dir-link");
    fs::create_symlink(source / "gone", source / "dangling");
    fs::create_symlink(source / "top.txt", source / "file-link");
    auto const remote = folder("remote");
    auto const back = folder("back");
    open_home();

    auto const up = transfer("t-up", "upload", Json::array({ item(source, remote, "tree", true) }));
    ASSERT_FALSE(up.empty());
    EXPECT_EQ(member(element(up, 0), "/state"), "preparing");
    EXPECT_EQ(member(element(up, -1), "/state"), "done") << element(up, -1).dump();
    EXPECT_EQ(member(element(up, 1), "/state"), "running");
    EXPECT_TRUE(member(element(up, 1), "/file").is_null());
    // big.bin, small.txt, top.txt and file-link; folders are not counted.
    EXPECT_EQ(member(element(up, 1), "/filesTotal"), 4);
    // 5,242,880 for big.bin, 5 for "klein" and 4 each for top.txt and the link to it: 5,242,893.
    // The total is known by the first "running" event, before any file is named.
    EXPECT_EQ(member(element(up, 1), "/total"), 5242880 + 5 + 4 + 4);
    EXPECT_EQ(member(element(up, -1), "/bytes"), member(element(up, 1), "/total"));
    EXPECT_EQ(member(element(up, -1), "/filesDone"), 4);
    // Each file begins with a forced event that names it.
    std::set<std::string> started;
    // Collected in a set, because a file may be named by many progress events and the order of the
    // files is not promised.
    for (auto const& event : up) {
        if (member(event, "/state") == "running" && member(event, "/file").is_string())
            started.insert(member(event, "/file"));
    }
    EXPECT_EQ(started, (std::set<std::string> { "big.bin", "small.txt", "top.txt", "file-link" }));
    EXPECT_EQ(sha256(remote / "tree" / "deep" / "big.bin"), sha256(source / "deep" / "big.bin"));
    EXPECT_TRUE(fs::is_directory(remote / "tree" / "empty"));
    EXPECT_EQ(read_text(remote / "tree" / "file-link"), "oben");

    auto const down
        = transfer("t-down", "download", Json::array({ item(remote / "tree", back, "copy", true) }));
    EXPECT_EQ(member(element(down, -1), "/state"), "done") << element(down, -1).dump();
    EXPECT_EQ(sha256(back / "copy" / "deep" / "big.bin"), sha256(source / "deep" / "big.bin"));
    // The way back shows both ends at once: "dir-link" and "dangling" did not reach the server,
    // and "file-link" arrived there as a file of its own.
    EXPECT_EQ(tree_of(back / "copy"),
        (std::vector<std::string> {
            "deep/", "deep/big.bin", "deep/er/", "deep/er/small.txt", "empty/", "file-link", "top.txt" }));
    EXPECT_TRUE(fs::is_directory(back / "copy" / "empty"));
}

// Pipes, sockets and devices on the server are never opened: a folder's download skips them, a single
// one ends in "error" with a text, and the session answers at once afterwards.
TEST_F(SftpSession, DownloadsSkipPipesSocketsAndDevices)
{
    auto const remote = folder("special");
    write_file(remote / "plain.txt", "inhalt");
    // Opening a pipe for reading blocks until somebody writes to it; a server that tried would
    // stop answering the whole session.
    ASSERT_EQ(mkfifo((remote / "pipe").c_str(), 0644), 0);
    UniqueSocket socket_file(remote / "socket");
    ASSERT_TRUE(socket_file.bound());
    fs::create_symlink(remote / "pipe", remote / "to-pipe");
    // Reading /dev/zero has no end, so a copy of it would not finish.
    fs::create_symlink("/dev/zero", remote / "to-device");
    auto const local = folder("local");
    open_home();

    auto const down = transfer("t-tree", "download", Json::array({ item(remote, local, "copy", true) }));
    EXPECT_EQ(member(element(down, -1), "/state"), "done") << element(down, -1).dump();
    // Only plain.txt counts. The links to the pipe and the device are judged by their targets and
    // skipped too.
    EXPECT_EQ(member(element(down, -1), "/filesTotal"), 1);
    EXPECT_EQ(tree_of(local / "copy"), (std::vector<std::string> { "plain.txt" }));

    struct Case {
        char const* name;
        fs::path src;
    };
    std::vector<Case> const cases {
        { "pipe", remote / "pipe" },
        { "socket", remote / "socket" },
        { "to-pipe", remote / "to-pipe" },
        { "to-device", remote / "to-device" },
    };
    for (auto const& c : cases) {
        auto const one = transfer(
            std::string("t-") + c.name, "download", Json::array({ item(c.src, local, c.name, false) }));
        // A file asked for by name cannot be skipped silently, so here the same kinds end in an
        // error, with the source's path in the message.
        EXPECT_EQ(member(element(one, -1), "/state"), "error") << c.name;
        EXPECT_EQ(member(element(one, -1), "/message"), c.src.string() + ": keine reguläre Datei") << c.name;
        EXPECT_FALSE(fs::exists(local / c.name)) << c.name;
    }
    // Nothing blocks the server's queue: the next request is answered.
    auto const listed = call("sftp_list", Json { { "sessionId", "v:1" }, { "path", remote.string() } });
    EXPECT_TRUE(is_ok(listed)) << listed.dump();
}

// A path with a NUL byte never reaches the server, which would end the channel and the session with
// it; cut short, each row's path would name "a".
TEST_F(SftpSession, PathsWithANulByteAreRefusedAndTheSessionGoesOn)
{
    auto const remote = folder("remote");
    write_file(remote / "a", "kept");
    auto const local = folder("local");
    open_home();
    // The length has to be given: built from the literal alone, the string would end at the NUL
    // and be empty. 5 is the NUL plus ".tmp".
    auto const nul = (remote / "a").string() + std::string("\0.tmp", 5);
    // Does not exist, and must not come into being through a rename of "a".
    auto const other = (remote / "b").string();
    struct Case {
        char const* cmd;
        Json args;
    };
    // Both ends of a rename are covered, and both directions of a transfer. In the upload it is
    // the local source that has the NUL, and it is refused with the same text.
    std::vector<Case> const cases {
        { "sftp_delete", Json { { "sessionId", "v:1" }, { "paths", { nul } } } },
        { "sftp_rename", Json { { "sessionId", "v:1" }, { "from", nul }, { "to", other } } },
        { "sftp_rename", Json { { "sessionId", "v:1" }, { "from", other }, { "to", nul } } },
        { "sftp_mkdir", Json { { "sessionId", "v:1" }, { "path", nul } } },
        { "sftp_list", Json { { "sessionId", "v:1" }, { "path", nul } } },
        { "sftp_realpath", Json { { "sessionId", "v:1" }, { "path", nul } } },
        { "sftp_transfer",
            Json { { "sessionId", "v:1" }, { "transferId", "t-nul" }, { "direction", "download" },
                { "items", Json::array({ item(nul, local, "a", false) }) }, { "conflict", "overwrite" } } },
        { "sftp_transfer",
            Json { { "sessionId", "v:1" }, { "transferId", "t-nul" }, { "direction", "upload" },
                { "items", Json::array({ item(local / std::string("x\0", 2), remote, "a", false) }) },
                { "conflict", "overwrite" } } },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(text_at(call(c.cmd, c.args), "/error"),
            "Der Pfad enthält ein Nullzeichen und wird nicht verwendet.")
            << c.cmd << " " << c.args.dump();
        // Were the path cut at the NUL, it would name "a", and the delete or the rename would show
        // here as a missing or changed file.
        EXPECT_EQ(read_text(remote / "a"), "kept") << c.cmd;
        EXPECT_EQ(tree_of(remote), std::vector<std::string> { "a" }) << c.cmd;
        EXPECT_TRUE(fs::is_empty(local)) << c.cmd;
    }
    EXPECT_TRUE(is_ok(call("sftp_list", Json { { "sessionId", "v:1" }, { "path", remote.string() } })));
}

// The file pane's replace after the user agreed: the server's plain rename refuses an existing target,
// the replace takes its place in one step.
TEST_F(SftpSession, ReplaceRenamesOverAnExistingFile)
{
    auto const remote = folder("remote");
    write_file(remote / "a", "neu");
    write_file(remote / "b", "alt");
    open_home();
    // Both commands get the same arguments, so the different outcome is due to the command alone.
    auto const args = Json { { "sessionId", "v:1" }, { "from", (remote / "a").string() },
        { "to", (remote / "b").string() } };
    EXPECT_FALSE(is_ok(call("sftp_rename", args)));
    EXPECT_EQ(read_text(remote / "b"), "alt");
    EXPECT_TRUE(is_ok(call("sftp_replace", args)));
    // "a" must be gone: the file is moved over the target, not copied.
    EXPECT_EQ(tree_of(remote), std::vector<std::string> { "b" });
    EXPECT_EQ(read_text(remote / "b"), "neu");
}

TEST_F(SftpSession, ConflictPoliciesWithExclusiveNames)
{
    auto const local = folder("local");
    auto const remote = folder("remote");
    for (auto const& name : { "report.txt", ".bashrc", "b.tar.gz" })
        write_file(local / name, std::string("neu ") + name);
    // Numbers 1 and 2 are taken, so "rename" has to go on to 3 for report.txt, while the other two
    // names get 1.
    for (auto const& name : { "report.txt", "report (1).txt", "report (2).txt", ".bashrc", "b.tar.gz" })
        write_file(remote / name, "alt");
    open_home();
    Json items = Json::array();
    for (auto const& name : { "report.txt", ".bashrc", "b.tar.gz" })
        items.push_back(item(local / name, remote, name, false));

    auto const skipped = transfer("t-skip", "upload", items, "skip");
    EXPECT_EQ(member(element(skipped, -1), "/state"), "done");
    // Skipped files count as done with their full size, so the progress ends at the total although
    // nothing was sent.
    EXPECT_EQ(member(element(skipped, -1), "/filesDone"), 3);
    EXPECT_EQ(member(element(skipped, -1), "/bytes"), member(element(skipped, -1), "/total"));
    for (auto const& event : skipped)
        EXPECT_FALSE(member(event, "/file").is_string()) << event.dump();
    EXPECT_EQ(read_text(remote / "report.txt"), "alt");

    auto const renamed = transfer("t-rename", "upload", items, "rename");
    EXPECT_EQ(member(element(renamed, -1), "/state"), "done");
    // The number goes before the last extension: "b.tar.gz" becomes "b.tar (1).gz". A leading dot
    // starts no extension, so ".bashrc" becomes ".bashrc (1)".
    EXPECT_EQ(read_text(remote / "report (3).txt"), "neu report.txt");
    EXPECT_EQ(read_text(remote / ".bashrc (1)"), "neu .bashrc");
    EXPECT_EQ(read_text(remote / "b.tar (1).gz"), "neu b.tar.gz");
    EXPECT_EQ(read_text(remote / "report.txt"), "alt");
    // Progress names the file as the user chose it, "report.txt", although it is written as
    // "report (3).txt".
    bool named_original = false;
    for (auto const& event : renamed)
        named_original = named_original || member(event, "/file") == "report.txt";
    EXPECT_TRUE(named_original);

    auto const replaced = transfer("t-over", "upload", items, "overwrite");
    EXPECT_EQ(member(element(replaced, -1), "/state"), "done");
    EXPECT_EQ(read_text(remote / "report.txt"), "neu report.txt");

    // Downloads too, into the local folder.
    auto const down = transfer("t-down", "download",
        Json::array({ item(remote / "report.txt", local, "report.txt", false) }), "rename");
    EXPECT_EQ(member(element(down, -1), "/state"), "done");
    // The local folder still has its own report.txt, so the download moves on to the first free
    // number. The content is what the overwrite before it put on the server.
    EXPECT_EQ(read_text(local / "report (1).txt"), "neu report.txt");
    // No temporary file stays anywhere.
    for (auto const& folder : { local, remote })
        for (auto const& entry : fs::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename().string().find(".vantorel-part"), std::string::npos)
                << entry.path();
}

TEST_F(SftpSession, ListingAnswersWhileFourTransfersRun)
{
    auto const remote = folder("remote");
    // Large enough to be under way when the listing is asked for, yet small enough that four
    // copies can be waited for at the end.
    sparse(remote / "big.bin", "256M");
    open_home();
    auto const from = ipc.other_lines().size();
    for (int i = 0; i < 4; ++i) {
        auto const local = folder("local" + std::to_string(i));
        start_copying(
            "t-" + std::to_string(i), "download", item(remote / "big.bin", local, "big.bin", false), from);
    }
    auto const listed = call("sftp_list", Json { { "sessionId", "v:1" }, { "path", remote.string() } });
    EXPECT_TRUE(is_ok(listed));
    // The listing came back while the copies still ran.
    bool all_done = true;
    // Looks only at lines received up to the listing's reply. Finding a "done" for all four would
    // mean that the listing had perhaps waited for the copies, and the test would prove nothing.
    for (int i = 0; i < 4; ++i) {
        bool done = false;
        for (auto const& line : ipc.other_lines())
            done = done
                || (line.value("event", "") == "sftp://transfer"
                    && member(line, "/payload/transferId") == "t-" + std::to_string(i)
                    && member(line, "/payload/state") == "done");
        all_done = all_done && done;
    }
    EXPECT_FALSE(all_done);
    // All four searches start at the same position; the transfer id keeps them apart.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(member(element(events_until_end("t-" + std::to_string(i), from), -1), "/state"), "done");
}

TEST_F(SftpSession, BadItemNamesEndTheTransfer)
{
    open_home();
    // None of these can be the name of one entry in a folder. The transfer itself is accepted, and
    // the refusal comes as its final event, with the name in front: for "" the message starts with
    // ": ".
    for (auto const& name : { "", ".", "..", "a/b" }) {
        auto const events = transfer(std::string("t-") + name, "download",
            Json::array({ item("/etc/hostname", work.path(), name, false) }));
        EXPECT_EQ(member(element(events, -1), "/state"), "error");
        EXPECT_EQ(member(element(events, -1), "/message"), std::string(name) + ": ungültiger Dateiname");
    }
    EXPECT_TRUE(fs::is_empty(work.path()));
}

TEST_F(SftpSession, CancelLeavesNothingPartialAndKeepsTheOldFile)
{
    auto const remote = folder("remote");
    auto const local = folder("local");
    sparse(remote / "big.bin");
    // The copy goes to a partial file beside the target, so this content must be untouched when
    // the copy is cancelled.
    write_file(local / "big.bin", "alt");
    open_home();
    auto const from = ipc.other_lines().size();
    start_copying("t-cancel", "download", item(remote / "big.bin", local, "big.bin", false), from);
    EXPECT_TRUE(ipc.call("sftp_transfer_cancel", Json { { "transferId", "t-cancel" } }).is_null());
    auto const events = events_until_end("t-cancel", from);
    EXPECT_EQ(member(element(events, -1), "/state"), "cancelled") << element(events, -1).dump();
    // The file that was broken off is included in filesDone.
    EXPECT_EQ(member(element(events, -1), "/filesDone"), 1);
    EXPECT_EQ(read_text(local / "big.bin"), "alt");
    EXPECT_EQ(tree_of(local), std::vector<std::string> { "big.bin" });
    // Cancelling a transfer that has ended is no error, since the end may overtake the user's
    // click.
    EXPECT_TRUE(ipc.call("sftp_transfer_cancel", Json { { "transferId", "t-cancel" } }).is_null());
}

TEST_F(SftpSession, HostileServerNamesAndMessages)
{
    // The server is named twice: connection() authorizes the key there and saves its port, and
    // open() needs it to expect the host-key question.
    auto const reply = open("v:1", connection(Json::object(), s_hostile_sshd), s_hostile_sshd);
    ASSERT_EQ(member(reply, "/value").dump(), R"({"home":"/hostile"})") << reply.dump();
    auto const listed = call("sftp_list", Json { { "sessionId", "v:1" }, { "path", "/hostile" } });
    ASSERT_TRUE(is_ok(listed));
    std::vector<std::string> names;
    for (auto const& entry : member(listed, "/value"))
        names.push_back(text_at(entry, "/name"));
    // Bytes that are no valid UTF-8 are shown as U+FFFD. The name "../escape", which the download
    // below meets in the same folder, is left out of the listing.
    EXPECT_EQ(names, (std::vector<std::string> { "ok.txt", "bad\uFFFD\uFFFDname" }));
    EXPECT_EQ(call("sftp_list", Json { { "sessionId", "v:1" }, { "path", "/denied" } }).value("error", ""),
        "Zugriff verweigert (/denied; Meldung des Servers: „denied here“)");

    auto const events
        = transfer("t-walk", "download", Json::array({ item("/hostile", work.path(), "copy", true) }));
    // A walk through the folder, unlike the listing, stops at such a name. The target folder
    // "copy" has been made by then, but nothing is written outside it.
    EXPECT_EQ(member(element(events, -1), "/message"), "../escape: ungültiger Dateiname");
    EXPECT_EQ(tree_of(work.path()), std::vector<std::string> { "copy/" });
    auto const deleted = call("sftp_delete", Json { { "sessionId", "v:1" }, { "paths", { "/hostile" } } });
    // Deleting walks the folder too and is stopped by the same name.
    EXPECT_EQ(text_at(deleted, "/error"), "../escape: ungültiger Dateiname");

    // A message above 256 KiB ends the session; later requests fail at once.
    auto const big = call("sftp_list", Json { { "sessionId", "v:1" }, { "path", "/big" } });
    // 256 KiB are 262,144 bytes, so 307,205 are over the limit.
    EXPECT_EQ(text_at(big, "/error"),
        "SFTP-Fehler: Der Server hat eine zu lange Nachricht geschickt (307205 Bytes).");
    auto const after = call("sftp_list", Json { { "sessionId", "v:1" }, { "path", "/hostile" } });
    // The later request gets the reason the session ended, not the general text of a closed
    // session.
    EXPECT_EQ(text_at(after, "/error"),
        "SFTP-Fehler: Der Server hat eine zu lange Nachricht geschickt (307205 Bytes).");
}

// A remote close that fails ends an upload with the server's text alone, the temporary file removed.
TEST_F(SftpSession, AFailedRemoteCloseOfAnUploadIsItsTextAlone)
{
    ASSERT_TRUE(is_ok(open("v:1", connection(Json::object(), s_hostile_sshd), s_hostile_sshd)));
    write_file(work.path() / "x.txt", "inhalt");
    auto const events = transfer(
        "t-close", "upload", Json::array({ item(work.path() / "x.txt", "/closefail", "x.txt", false) }));
    EXPECT_EQ(member(element(events, -1), "/state"), "error");
    // No "x.txt: " stands before the text, unlike the time-out of a copy, which names its file.
    EXPECT_EQ(member(element(events, -1), "/message"),
        "Der Server hat den Vorgang abgelehnt (Meldung des Servers: „close refused“)");
}

TEST_F(SftpSession, ServerWithoutSftpIsNamedAtOnce)
{
    auto const reply = open("v:1", connection(Json::object(), s_plain_sshd), s_plain_sshd);
    auto const error = text_at(reply, "/error");
    // Only the beginning is compared; the reason after the colon is left open.
    EXPECT_TRUE(error.starts_with("SFTP wird vom Server nicht angeboten: ")) << reply.dump();
}

TEST_F(SftpSession, FrozenServerTimesOutInListingsAndTransfers)
{
    auto const [local, remote, from] = running_transfer("t-frozen", "download");
    // SIGSTOP halts the server process but leaves the connection up, so nothing but the program's
    // own time-out can notice.
    s_sshd->signal_sftp_servers(SIGSTOP);
    // Sent without waiting, so that the listing's time-out and the transfer's run side by side.
    int const listing = ipc.send("sftp_list", Json { { "sessionId", "v:1" }, { "path", "/" } });
    // The bound only ends a test that has failed; the reply comes with the 30-second time-out.
    auto const reply = ipc.reply(listing, 120s);
    auto const events = events_until_end("t-frozen", from);
    s_sshd->signal_sftp_servers(SIGCONT);
    EXPECT_EQ(text_at(reply, "/error"), "SFTP-Fehler: Der Server hat nicht rechtzeitig geantwortet.");
    EXPECT_EQ(member(element(events, -1), "/state"), "error");
    EXPECT_EQ(
        member(element(events, -1), "/message"), "big.bin: Der Server hat nicht rechtzeitig geantwortet.");
    // The partial file of a download is local and can be removed without the server.
    EXPECT_TRUE(fs::is_empty(local));
}

TEST_F(SftpSession, CancelOnAFrozenServerEndsThatTransferAtOnce)
{
    auto const remote = folder("remote");
    auto const local = folder("local");
    auto const kept = folder("kept");
    sparse(remote / "big.bin");
    sparse(local / "up.bin");
    // Has to finish within this test, unlike the two 64G files, which only need to be under way.
    sparse(remote / "keep.bin", "512M");
    open_home();
    auto const from = ipc.other_lines().size();
    start_copying("t-down", "download", item(remote / "big.bin", local, "big.bin", false), from);
    start_copying("t-up", "upload", item(local / "up.bin", remote, "up.bin", false), from);
    // Started last and frozen at once, so it is still copying when the others are cancelled.
    start_copying("t-keep", "download", item(remote / "keep.bin", kept, "keep.bin", false), from);

    // The server stays frozen until both cancelled transfers have ended: before the mend they could only
    // end with the requests' time-out, as "error".
    s_sshd->signal_sftp_servers(SIGSTOP);
    // Sent to the frozen server on purpose: cancelling the other transfers must not drop a request
    // that is still waiting.
    int const listing = ipc.send("sftp_list", Json { { "sessionId", "v:1" }, { "path", remote.string() } });
    ipc.call("sftp_transfer_cancel", Json { { "transferId", "t-down" } });
    ipc.call("sftp_transfer_cancel", Json { { "transferId", "t-up" } });
    // Both ends have to be seen before the SIGCONT below. Read after it, they could just as well
    // come from a server that answers again.
    auto const down = events_until_end("t-down", from);
    auto const up = events_until_end("t-up", from);
    s_sshd->signal_sftp_servers(SIGCONT);
    EXPECT_EQ(member(element(down, -1), "/state"), "cancelled") << element(down, -1).dump();
    EXPECT_EQ(member(element(down, -1), "/filesDone"), 1);
    EXPECT_EQ(member(element(up, -1), "/state"), "cancelled") << element(up, -1).dump();
    // up.bin is the upload's source; nothing is left of the download.
    EXPECT_EQ(tree_of(local), std::vector<std::string> { "up.bin" });

    // The other transfer and the listing waited on and got their answers.
    EXPECT_TRUE(is_ok(ipc.reply(listing, 60s)));
    EXPECT_EQ(member(element(events_until_end("t-keep", from), -1), "/state"), "done");
    EXPECT_EQ(fs::file_size(kept / "keep.bin"), 512u << 20);
    // The upload's removals were sent before this listing, and the server answers in order.
    auto const after = call("sftp_list", Json { { "sessionId", "v:1" }, { "path", remote.string() } });
    std::vector<std::string> names;
    for (auto const& entry : member(after, "/value"))
        names.push_back(text_at(entry, "/name"));
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string> { "big.bin", "keep.bin" }));
}

TEST_F(SftpSession, CloseDuringATransferEndsItInErrorWithoutLeftovers)
{
    // An upload, because its partial file lies on the server and only the server can remove it.
    auto const [local, remote, from] = running_transfer("t-close", "upload");
    // Frozen while the close arrives, so the copy is surely still running; thawed, it cleans up.
    s_sshd->signal_sftp_servers(SIGSTOP);
    ipc.call("sftp_close", Json { { "sessionId", "v:1" } });
    s_sshd->signal_sftp_servers(SIGCONT);
    auto const events = events_until_end("t-close", from);
    // A closed session ends its transfers in "error", while a cancel by the user or the end of the
    // program gives "cancelled".
    EXPECT_EQ(member(element(events, -1), "/state"), "error");
    EXPECT_EQ(member(element(events, -1), "/message"), "Die SFTP-Sitzung ist nicht mehr verbunden.")
        << events.size() << element(events, 0).dump() << element(events, -1).dump();
    EXPECT_TRUE(fs::is_empty(remote)) << tree_of(remote).size();
}

// A server that stays silent cannot answer the removal of the upload's temporary file: the close waits
// for it briefly (before, five seconds) and then ends the session.
TEST_F(SftpSession, CloseDuringATransferToAFrozenServerEndsTheSessionSoon)
{
    auto const [local, remote, from] = running_transfer("t-close", "upload");
    s_sshd->signal_sftp_servers(SIGSTOP);
    auto const closed_at = std::chrono::steady_clock::now();
    ipc.call("sftp_close", Json { { "sessionId", "v:1" } });
    auto const events = events_until_end("t-close", from);
    // Measured before the server is thawed, so the time is that of a close with no answer at all.
    // The 3 s allowed are well below the 30 s a request may take.
    auto const took = std::chrono::steady_clock::now() - closed_at;
    s_sshd->signal_sftp_servers(SIGCONT);
    EXPECT_EQ(member(element(events, -1), "/state"), "error");
    EXPECT_LT(took, 3s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

TEST_F(SftpSession, EndOfProgramCancelsTransfersFirst)
{
    auto const [local, remote, from] = running_transfer("t-end", "download");
    EXPECT_EQ(ipc.finish(), 0);
    // The process has ended, so this reads lines it wrote before: the final event must be out
    // before the program exits.
    auto const events = events_until_end("t-end", from);
    EXPECT_EQ(member(element(events, -1), "/state"), "cancelled");
    EXPECT_TRUE(fs::is_empty(local));
}

TEST_F(SftpSession, CloseDuringAnOpenRefusesTheOpen)
{
    auto const id = connection();
    // Sent by hand because open() would answer the host-key question, and the open has to be left
    // hanging there.
    int const opening = ipc.send(
        "sftp_open", Json { { "sessionId", "v:1" }, { "connectionId", id }, { "login", nullptr } });
    // The open waits for the host-key answer; the close withdraws the question and marks the open.
    ipc.wait_for([](Json const& line) { return line.value("event", "") == "ssh://hostkey"; }, 20s);
    ipc.call("sftp_close", Json { { "sessionId", "v:1" } });
    auto const reply = ipc.reply(opening, 30s);
    // The default is true, so a reply that lacks "ok" fails the test as well.
    EXPECT_FALSE(reply.value("ok", true)) << reply.dump();
    auto const after = call("sftp_list", Json { { "sessionId", "v:1" }, { "path", "/" } });
    // The refused open must not leave a session behind under its id.
    EXPECT_EQ(text_at(after, "/error"), "Die SFTP-Sitzung ist nicht mehr verbunden.");
}

} // namespace
