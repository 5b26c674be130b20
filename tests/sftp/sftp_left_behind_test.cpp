// What a transfer leaves behind when its session is closed or the program is killed during it: every
// partial file goes, on the server and on the local disk, and no name is taken before its file is
// complete. Over a far, slow link of the test's own (3 MB/s, 50 ms each way), where a few MB of file data
// are on the way at any time.
#include "fixtures/file_contents.h"
#include "fixtures/row_label.h"
#include "sftp_test_session.h"
#include "slow_link.h"

#include <csignal>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;

namespace {

using row_label::PrintTo;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t link_rate = 3 << 20;
constexpr auto link_delay = 50ms;
constexpr char const* password = "Korrekt-Pferd-Batterie";

std::set<std::string> names_in(fs::path const& folder)
{
    std::set<std::string> names;
    for (auto const& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename());
    return names;
}

bool is_partial(std::string const& name)
{
    return name.ends_with(".vantorel-part");
}

std::size_t partials_in(fs::path const& folder)
{
    auto const names = names_in(folder);
    return static_cast<std::size_t>(std::ranges::count_if(names, is_partial));
}

std::string text_of(fs::path const& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The records of partial files in flight, in the data folder.
fs::path journal_folder(fs::path const& data_dir)
{
    return data_dir / "sftp-teile";
}

// Records only: each run's lock ("….lauf") lies beside them.
std::size_t records_in(fs::path const& data_dir)
{
    auto const folder = journal_folder(data_dir);
    if (!fs::exists(folder))
        return 0;
    auto const names = names_in(folder);
    return static_cast<std::size_t>(
        std::ranges::count_if(names, [](auto const& name) { return !name.ends_with(".lauf"); }));
}

class SftpLeftBehind : public SftpSuiteSession {
protected:
    // A transfer of `name` from the source side to the target side under the policy.
    void start(std::string const& transfer_id, bool down, std::string const& name, std::string const& policy)
    {
        auto const& source = down ? m_remote : m_local;
        auto const& target = down ? m_local : m_remote;
        auto const started = ipc.call("sftp_transfer",
            Json { { "sessionId", "v:1" }, { "transferId", transfer_id },
                { "direction", down ? "download" : "upload" },
                { "items", Json::array({ item(source / name, target, name) }) }, { "conflict", policy } });
        ASSERT_TRUE(started.is_null()) << started.dump();
    }

    // Waits until the transfer has copied at least `bytes`.
    bool copied(std::string const& transfer_id, std::uint64_t bytes)
    {
        return !ipc.wait_for(
                       [&](Json const& line) {
                           return line.value("event", "") == "sftp://transfer"
                               && line["payload"]["transferId"] == transfer_id
                               && line["payload"]["bytes"].get<std::uint64_t>() >= bytes;
                       },
                       120s)
                    .is_null();
    }

    fs::path m_local = folder("local");
    fs::path m_remote = folder("remote");
};

struct CloseCase {
    char const* label;
    bool down;
};

class SftpCloseDuringTransfer : public SftpLeftBehind, public testing::WithParamInterface<CloseCase> { };

// The close removes the partial file although megabytes of file data are queued ahead: its removal goes
// before them, and the close waits as long as the link needs for it (before, the removal waited behind
// them, the close gave it 700 ms, and the upload's partial file stayed on the server).
TEST_P(SftpCloseDuringTransfer, RemovesThePartialFileOnBothSides)
{
    auto const& row = GetParam();
    ASSERT_TRUE(s_sshd->running());
    SlowLink link(s_sshd->port(), link_delay, link_rate);
    ASSERT_TRUE(open("v:1", connection(credential(*s_sshd), link.port())).value("ok", false));
    auto const& source = row.down ? m_remote : m_local;
    auto const& target = row.down ? m_local : m_remote;
    write_random_file(source / "gross.bin", 64 << 20, 5);
    start("t-close", row.down, "gross.bin", "overwrite");
    // Well under way: the window holds about a second of the link's rate.
    ASSERT_TRUE(copied("t-close", 4 << 20));
    EXPECT_EQ(partials_in(target), 1u);
    EXPECT_EQ(records_in(data.path()), 1u);

    auto const closed = Clock::now();
    EXPECT_TRUE(ipc.call("sftp_close", Json { { "sessionId", "v:1" } }).is_null());
    auto const last = final_event("t-close");
    auto const took = Clock::now() - closed;
    std::cerr << row.label << ": the transfer ended "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
              << " ms after the close\n";
    ASSERT_FALSE(last.is_null());
    EXPECT_EQ(last["state"], "error") << last.dump();
    // The clean-up's bound, and far from the 30 s a request may wait.
    EXPECT_LT(took, 10s);
    EXPECT_EQ(
        names_in(m_remote), row.down ? std::set<std::string> { "gross.bin" } : std::set<std::string> {});
    EXPECT_EQ(names_in(m_local), row.down ? std::set<std::string> {} : std::set<std::string> { "gross.bin" });
    EXPECT_EQ(records_in(data.path()), 0u);
}

INSTANTIATE_TEST_SUITE_P(All, SftpCloseDuringTransfer,
    testing::Values(CloseCase { "upload", false }, CloseCase { "download", true }),
    [](auto const& info) { return std::string(info.param.label); });

struct KillCase {
    char const* label;
    bool down;
    char const* policy;
    // Copied when the program is killed.
    std::uint64_t bytes;
    // The name of the folder on both sides that the file is copied into.
    char const* folder = "ordner";
};

class SftpKilledTransfer : public SftpLeftBehind, public testing::WithParamInterface<KillCase> { };

// A program killed during a transfer: its partial file stays until the next start (local) or the next
// connection to the server (remote), which remove it; the file that was there keeps its name and content,
// and "rename" made no numbered name (before, the partial files stayed for good, "rename" left an empty
// "name (1).bin" that looked like a finished copy, and a record of a folder whose name holds a line break
// could not be read back, so that its partial file stayed).
TEST_P(SftpKilledTransfer, TheNextStartAndConnectionRemoveWhatItMade)
{
    auto const& row = GetParam();
    ASSERT_TRUE(s_sshd->running());
    SlowLink link(s_sshd->port(), link_delay, link_rate);
    auto const connection_id = connection(credential(*s_sshd), link.port());
    ASSERT_TRUE(open("v:1", connection_id).value("ok", false));
    m_local /= row.folder;
    m_remote /= row.folder;
    fs::create_directories(m_local);
    fs::create_directories(m_remote);
    auto const& source = row.down ? m_remote : m_local;
    auto const& target = row.down ? m_local : m_remote;
    write_random_file(source / "gross.bin", 24 << 20, 9);
    std::ofstream(target / "gross.bin") << "vorher";
    start("t-kill", row.down, "gross.bin", row.policy);
    ASSERT_TRUE(copied("t-kill", row.bytes));

    kill(ipc.pid(), SIGKILL);
    EXPECT_EQ(ipc.finish(), -1);
    // The kill came during the copy: its partial file is there, and written down.
    EXPECT_EQ(partials_in(target), 1u) << testing::PrintToString(names_in(target));
    EXPECT_EQ(records_in(data.path()), 1u);
    std::error_code error;
    EXPECT_EQ(fs::status(journal_folder(data.path()), error).permissions(), fs::perms::owner_all);
    for (auto const& record : fs::directory_iterator(journal_folder(data.path()), error))
        EXPECT_EQ(fs::status(record.path()).permissions(), fs::perms::owner_read | fs::perms::owner_write)
            << record.path();
    EXPECT_FALSE(fs::exists(target / "gross (1).bin"));

    IpcProcess again(data.path());
    EXPECT_TRUE(
        again.call("vault_unlock", Json { { "password", password }, { "remember", false } }).is_null());
    // The start removed the local partial files.
    EXPECT_EQ(partials_in(m_local), 0u) << testing::PrintToString(names_in(m_local));
    int const opening = again.send("sftp_open",
        Json { { "sessionId", "v:2" }, { "connectionId", connection_id }, { "login", nullptr } });
    ASSERT_TRUE(again.reply(opening, 60s).value("ok", false));
    // Answered after the removals that the connection sent first.
    auto const listed = again.reply(
        again.send("sftp_list", Json { { "sessionId", "v:2" }, { "path", m_remote.string() } }), 60s);
    ASSERT_TRUE(listed.value("ok", false)) << listed.dump();
    EXPECT_EQ(listed["value"].size(), 1u) << listed.dump();

    EXPECT_EQ(names_in(m_remote), std::set<std::string> { "gross.bin" });
    EXPECT_EQ(names_in(m_local), std::set<std::string> { "gross.bin" });
    EXPECT_EQ(text_of(target / "gross.bin"), "vorher");
    EXPECT_EQ(records_in(data.path()), 0u);
    EXPECT_EQ(again.finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(All, SftpKilledTransfer,
    testing::Values(KillCase { "download_overwrite_early", true, "overwrite", 1 },
        KillCase { "download_rename_halfway", true, "rename", 12 << 20 },
        KillCase { "upload_overwrite_halfway", false, "overwrite", 12 << 20 },
        KillCase { "upload_rename_early", false, "rename", 1 },
        KillCase { "download_into_line_breaks", true, "overwrite", 4 << 20, "neue\nZeile\r\n" },
        KillCase { "upload_into_line_breaks", false, "overwrite", 4 << 20, "neue\nZeile\r\n" }),
    [](auto const& info) { return std::string(info.param.label); });

} // namespace
