// Whose partial files the journal removes: only those of runs that have ended, only where the record
// still names them exactly, and never the new content of an "overwrite". Against OpenSSH's sshd, with
// second programs on the same data folder, records crafted as a data folder might hold them, and a close
// right after a cancel on a machine kept busy.
#include "fixtures/file_contents.h"
#include "fixtures/row_label.h"
#include "sftp_test_session.h"
#include "slow_link.h"

#include <csignal>
#include <fstream>
#include <functional>
#include <iostream>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using row_label::PrintTo;

constexpr char const* password = "Korrekt-Pferd-Batterie";

std::set<std::string> names_in(fs::path const& folder)
{
    std::set<std::string> names;
    for (auto const& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename());
    return names;
}

std::size_t partials_in(fs::path const& folder)
{
    auto const names = names_in(folder);
    return static_cast<std::size_t>(
        std::ranges::count_if(names, [](auto const& name) { return name.ends_with(".vantorel-part"); }));
}

Json unlock(IpcProcess& process)
{
    return process.call("vault_unlock", Json { { "password", password }, { "remember", false } });
}

// The reply to sftp_open of a server whose host key the data folder knows.
Json open_known(IpcProcess& process, std::string const& session_id, std::string const& connection_id)
{
    return process.reply(
        process.send("sftp_open",
            Json { { "sessionId", session_id }, { "connectionId", connection_id }, { "login", nullptr } }),
        60s);
}

Json transfer_end(IpcProcess& process, std::string const& transfer_id, std::chrono::seconds timeout = 120s)
{
    auto const last = process.wait_for(
        [&](Json const& line) {
            if (line.value("event", "") != "sftp://transfer" || line["payload"]["transferId"] != transfer_id)
                return false;
            auto const state = line["payload"]["state"];
            return state == "done" || state == "cancelled" || state == "error";
        },
        timeout);
    return last.is_null() ? last : last["payload"];
}

class SftpPartialFiles : public SftpSuiteSession {
protected:
    std::string server_name(std::uint16_t port) const
    {
        return fmt_server(getpwuid(getuid())->pw_name, port);
    }
    static std::string fmt_server(std::string const& user, std::uint16_t port)
    {
        return user + "@127.0.0.1:" + std::to_string(port);
    }
    fs::path journal() const { return data.path() / "sftp-teile"; }

    fs::path m_local = folder("local");
    fs::path m_remote = folder("remote");
};

// A second program on the same data folder (the menu entry clicked twice) while the first copies files
// both ways: the second's start and its connection to the same server leave the first's partial files
// alone, and both copies end done with their content (before, the second removed them, and both copies
// failed at their end).
TEST_F(SftpPartialFiles, ASecondProgramLeavesTheFirstsTransfersAlone)
{
    ASSERT_TRUE(s_sshd->running());
    SlowLink link(s_sshd->port(), 20ms, 3 << 20);
    auto const connection_id = connection(credential(*s_sshd), link.port());
    ASSERT_TRUE(open("v:1", connection_id).value("ok", false));
    write_random_file(m_remote / "herunter.bin", 16 << 20, 3);
    write_random_file(m_local / "hinauf.bin", 16 << 20, 4);
    start_transfer(
        "t-down", "download", Json::array({ item(m_remote / "herunter.bin", m_local, "herunter.bin") }));
    start_transfer("t-up", "upload", Json::array({ item(m_local / "hinauf.bin", m_remote, "hinauf.bin") }));
    ASSERT_TRUE(copying("t-down"));
    ASSERT_TRUE(copying("t-up"));
    // Both copies wait for the server while the second program runs, so that their partial files are
    // there all the time; their requests outlast it well within their 30 s.
    s_sshd->signal_sftp_servers(SIGSTOP);
    ASSERT_EQ(partials_in(m_local), 1u);
    ASSERT_EQ(partials_in(m_remote), 1u);
    {
        IpcProcess second(data.path());
        EXPECT_TRUE(unlock(second).is_null());
        ASSERT_TRUE(open_known(second, "v:2", connection_id).value("ok", false));
        auto const listed = second.reply(
            second.send("sftp_list", Json { { "sessionId", "v:2" }, { "path", m_remote.string() } }), 60s);
        EXPECT_TRUE(listed.value("ok", false)) << listed.dump();
        EXPECT_EQ(partials_in(m_local), 1u);
        EXPECT_EQ(partials_in(m_remote), 1u);
        EXPECT_EQ(second.finish(), 0);
    }
    // A third start while the first still runs finds the second's run ended and the first's alive.
    {
        IpcProcess third(data.path());
        EXPECT_TRUE(unlock(third).is_null());
        EXPECT_EQ(partials_in(m_local), 1u);
        EXPECT_EQ(third.finish(), 0);
    }
    s_sshd->signal_sftp_servers(SIGCONT);
    for (auto const* transfer_id : { "t-down", "t-up" }) {
        auto const last = final_event(transfer_id);
        EXPECT_EQ(last.value("state", ""), "done") << transfer_id << ": " << last.dump();
    }
    EXPECT_EQ(read_file(m_local / "herunter.bin"), read_file(m_remote / "herunter.bin"));
    EXPECT_EQ(read_file(m_remote / "hinauf.bin"), read_file(m_local / "hinauf.bin"));
    EXPECT_EQ(partials_in(m_local) + partials_in(m_remote), 0u);
}

// What a crafted data folder may hold, in the record form of the previous version, which acted on it:
// nothing that a record names is removed, and the start and the next session work.
struct CraftedCase {
    char const* label;
    // Lays out the files (`kept` must stay, with its content) and gives the record's text; an empty text
    // writes none. dir: a folder of the test's; remote: the server's folder; server: the record's server.
    std::function<std::string(fs::path const& dir, fs::path const& remote, std::string const& server,
        fs::path const& journal, std::vector<fs::path>& kept)>
        lay_out;
    // The journal folder is no folder of the user's: transfers fail with this text after its path.
    char const* transfer_failure = nullptr;
};

class SftpCraftedRecord : public SftpPartialFiles, public testing::WithParamInterface<CraftedCase> { };

fs::path kept_file(fs::path const& path, std::vector<fs::path>& kept)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "bleibt";
    kept.push_back(path);
    return path;
}

TEST_P(SftpCraftedRecord, NothingNamedIsRemovedAndTheNextSessionWorks)
{
    auto const& row = GetParam();
    ASSERT_TRUE(s_sshd->running());
    auto const connection_id = connection(credential(*s_sshd), s_sshd->port());
    ASSERT_TRUE(open("v:1", connection_id).value("ok", false));
    EXPECT_EQ(ipc.finish(), 0);

    auto const dir = folder("hier");
    std::vector<fs::path> kept;
    auto const text = row.lay_out(dir, m_remote, server_name(s_sshd->port()), journal(), kept);
    if (!text.empty()) {
        fs::create_directories(journal());
        std::ofstream(journal() / "0123456789abcdef", std::ios::binary) << text;
    }
    if (geteuid() != 0 && std::string_view(row.label) == "another_users_file")
        GTEST_SKIP() << "only root can give a file to another user";

    // Started in the test's folder, which a relative path would name.
    IpcProcess again(data.path(), dir);
    EXPECT_TRUE(unlock(again).is_null());
    auto const opened = open_known(again, "v:2", connection_id);
    ASSERT_TRUE(opened.value("ok", false)) << opened.dump();
    auto const listed = again.reply(
        again.send("sftp_list", Json { { "sessionId", "v:2" }, { "path", m_remote.string() } }), 60s);
    ASSERT_TRUE(listed.value("ok", false)) << listed.dump();
    for (auto const& path : kept)
        EXPECT_EQ(read_file(path), "bleibt") << path;

    write_random_file(m_remote / "neu.bin", 100000, 6);
    auto const started = again.call("sftp_transfer",
        Json { { "sessionId", "v:2" }, { "transferId", "t-1" }, { "direction", "download" },
            { "items", Json::array({ item(m_remote / "neu.bin", m_local, "neu.bin") }) },
            { "conflict", "overwrite" } });
    ASSERT_TRUE(started.is_null()) << started.dump();
    auto const last = transfer_end(again, "t-1");
    if (row.transfer_failure) {
        EXPECT_EQ(last.value("state", ""), "error") << last.dump();
        EXPECT_EQ(last.value("message", ""), journal().string() + ": " + row.transfer_failure) << last.dump();
    } else {
        EXPECT_EQ(last.value("state", ""), "done") << last.dump();
        EXPECT_EQ(read_file(m_local / "neu.bin"), read_file(m_remote / "neu.bin"));
    }
    for (auto const& path : kept)
        EXPECT_EQ(read_file(path), "bleibt") << path;
    EXPECT_EQ(again.finish(), 0);
}

std::string legacy_record(std::string const& server, std::string const& path)
{
    return "fruehererlauf00\n" + server + "\n" + path + "\n";
}

INSTANTIATE_TEST_SUITE_P(All, SftpCraftedRecord,
    testing::Values(CraftedCase { "nul_in_a_local_path",
                        [](auto const& dir, auto const&, auto const&, auto const&, auto& kept) {
                            return legacy_record("",
                                kept_file(dir / "report.txt", kept).string()
                                    + std::string("\0/.99.vantorel-part", 19));
                        } },
        CraftedCase { "nul_in_a_server_path",
            [](auto const&, auto const& remote, auto const& server, auto const&, auto& kept) {
                return legacy_record(server,
                    kept_file(remote / "report.txt", kept).string()
                        + std::string("\0/.99.vantorel-part", 19));
            } },
        CraftedCase { "line_break",
            [](auto const& dir, auto const&, auto const&, auto const&, auto& kept) {
                return legacy_record("", kept_file(dir / "neue\nZeile" / ".98.vantorel-part", kept).string());
            } },
        CraftedCase { "final_name",
            [](auto const& dir, auto const&, auto const&, auto const&, auto& kept) {
                return legacy_record("", kept_file(dir / "bericht.pdf", kept).string());
            } },
        CraftedCase { "relative_path",
            [](auto const& dir, auto const&, auto const&, auto const&, auto& kept) {
                kept_file(dir / ".97.vantorel-part", kept);
                return legacy_record("", ".97.vantorel-part");
            } },
        CraftedCase { "link_in_the_path",
            [](auto const& dir, auto const&, auto const&, auto const&, auto& kept) {
                kept_file(dir / "echt" / ".96.vantorel-part", kept);
                fs::create_directory_symlink(dir / "echt", dir / "verweis");
                return legacy_record("", (dir / "verweis" / ".96.vantorel-part").string());
            } },
        CraftedCase { "another_users_file",
            [](auto const& dir, auto const&, auto const&, auto const&, auto& kept) {
                auto const path = kept_file(dir / ".95.vantorel-part", kept);
                if (geteuid() == 0) {
                    EXPECT_EQ(chown(path.c_str(), 65534, 65534), 0);
                }
                return legacy_record("", path.string());
            } },
        CraftedCase { "garbage",
            [](auto const& dir, auto const&, auto const&, auto const&, auto& kept) {
                kept_file(dir / ".94.vantorel-part", kept);
                return std::string("\x01\xff\n\n\n") + std::string(3, '\0')
                    + (dir / ".94.vantorel-part").string();
            } },
        CraftedCase { "link_as_the_journal_folder",
            [](auto const& dir, auto const&, auto const&, auto const& journal, auto& kept) {
                kept_file(dir / "woanders" / "notiz.txt", kept);
                kept_file(dir / "woanders" / ".93.vantorel-part", kept);
                std::ofstream(dir / "woanders" / "0123456789abcdef")
                    << legacy_record("", (dir / "woanders" / ".93.vantorel-part").string());
                fs::remove_all(journal);
                fs::create_directory_symlink(dir / "woanders", journal);
                return std::string();
            },
            "Kein Ordner (os error 20)" },
        CraftedCase { "file_as_the_journal_folder",
            [](auto const&, auto const&, auto const&, auto const& journal, auto&) {
                fs::remove_all(journal);
                std::ofstream(journal) << "keine Teile";
                return std::string();
            },
            "Kein Ordner (os error 20)" }),
    [](auto const& info) { return std::string(info.param.label); });

// An "overwrite" to a server without posix-rename removes the old file before its rename; a rename that
// then fails keeps the new content under the name the error gives, and nothing removes it later (before,
// the partial file was discarded too, and both contents were gone).
TEST_F(SftpPartialFiles, AFailedPlacementKeepsTheNewContent)
{
    fs::create_directories(s_dir->path() / "plain");
    chmod((s_dir->path() / "plain").c_str(), 0755);
    Sshd plain(s_dir->path() / "plain", KeyboardInteractive::No, SftpSubsystem::Yes,
        std::string("/usr/bin/python3 ") + VANTOREL_PLAIN_RENAME_SFTP_SERVER);
    ASSERT_TRUE(plain.running());
    auto const connection_id = connection(credential(plain), plain.port());
    ASSERT_TRUE(open("v:1", connection_id).value("ok", false));
    std::ofstream(m_remote / "ziel.bin") << "alt";
    write_random_file(m_local / "ziel.bin", 300000, 8);
    start_transfer("t-1", "upload", Json::array({ item(m_local / "ziel.bin", m_remote, "ziel.bin") }));
    auto const last = final_event("t-1");
    ASSERT_EQ(last.value("state", ""), "error") << last.dump();
    auto const names = names_in(m_remote);
    ASSERT_EQ(names.size(), 1u) << testing::PrintToString(names);
    auto const kept = m_remote / *names.begin();
    EXPECT_EQ(read_file(kept), read_file(m_local / "ziel.bin"));
    EXPECT_NE(last.value("message", "").find("die übertragene Datei liegt noch unter " + kept.string()),
        std::string::npos)
        << last.dump();
    EXPECT_EQ(ipc.finish(), 0);

    IpcProcess again(data.path());
    EXPECT_TRUE(unlock(again).is_null());
    ASSERT_TRUE(open_known(again, "v:2", connection_id).value("ok", false));
    auto const listed = again.reply(
        again.send("sftp_list", Json { { "sessionId", "v:2" }, { "path", m_remote.string() } }), 60s);
    ASSERT_TRUE(listed.value("ok", false)) << listed.dump();
    EXPECT_EQ(names_in(m_remote), names);
    EXPECT_EQ(again.finish(), 0);
}

// Keeps every processor busy while it lives, for at most `bound`.
class BusyMachine {
public:
    explicit BusyMachine(std::chrono::seconds bound)
    {
        auto const count = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i) {
            pid_t const child = fork();
            if (child == 0) {
                alarm(static_cast<unsigned>(bound.count()));
                for (volatile unsigned long spin = 0;;)
                    spin = spin + 1;
            }
            if (child > 0)
                m_children.push_back(child);
        }
    }
    BusyMachine(BusyMachine const&) = delete;
    BusyMachine& operator=(BusyMachine const&) = delete;
    ~BusyMachine()
    {
        for (auto const child : m_children)
            kill(child, SIGKILL);
        for (auto const child : m_children)
            waitpid(child, nullptr, 0);
    }

private:
    std::vector<pid_t> m_children;
};

// A cancelled upload whose session is closed right after its "cancelled" event: the close waits for the
// removal of its partial file, also on a machine kept busy (before, the close gave the server 700 ms,
// which a busy machine's sftp-server did not always get to answer in, and the partial file stayed).
TEST_F(SftpPartialFiles, ACloseRightAfterACancelRemovesThePartialFileOnABusyMachine)
{
    ASSERT_TRUE(s_sshd->running());
    auto const connection_id = connection(credential(*s_sshd), s_sshd->port());
    // Sparse: read quickly, so that the copy is well under way when it is cancelled, yet far from done.
    {
        std::ofstream(m_local / "gross.bin");
        fs::resize_file(m_local / "gross.bin", std::uintmax_t { 1 } << 30);
    }
    constexpr int rounds = 20;
    int cancelled = 0;
    {
        BusyMachine busy(200s);
        for (int round = 0; round < rounds; ++round) {
            auto const session_id = "v:" + std::to_string(round);
            auto const transfer_id = "t-" + std::to_string(round);
            auto const opened = open(session_id, connection_id, round == 0 ? 1 : 0);
            ASSERT_TRUE(opened.value("ok", false)) << opened.dump();
            start_transfer(transfer_id, "upload",
                Json::array({ item(m_local / "gross.bin", m_remote, "gross.bin") }), session_id);
            ASSERT_TRUE(copying(transfer_id, 60s));
            ipc.call("sftp_transfer_cancel", Json { { "transferId", transfer_id } });
            auto const last = final_event(transfer_id);
            ASSERT_FALSE(last.is_null());
            cancelled += last.value("state", "") == "cancelled";
            ipc.call("sftp_close", Json { { "sessionId", session_id } });
        }
    }
    std::cerr << cancelled << " of " << rounds << " uploads were cancelled under way\n";
    EXPECT_GE(cancelled, rounds / 2);
    // Each close ends within its bound of 5 s once the removal is answered; a removal left unanswered
    // would leave its file for good, since a record of a living run is never taken.
    auto const deadline = Clock::now() + 30s;
    while (partials_in(m_remote) > 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(partials_in(m_remote), 0u) << testing::PrintToString(names_in(m_remote));
    EXPECT_FALSE(fs::exists(m_remote / "gross.bin"));
    EXPECT_EQ(ipc.finish(), 0);
}

} // namespace
