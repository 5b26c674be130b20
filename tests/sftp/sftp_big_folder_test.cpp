#include "sftp_test_session.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <linux/magic.h>
#include <sys/vfs.h>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// A mail queue's or a session folder's size: the listing keeps several batches of about 100 names in
// flight, so it costs a few hundred round trips. The sanitizer's checks slow the harness several times
// over (a million entries took 245 s there), so under it the folder holds a fifth.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t entry_count = 200'000;
#else
constexpr std::size_t entry_count = 1'000'000;
#endif
// What the harness may take for the listing of one entry (its reply text of about 130 bytes, the copy
// the line writer makes and the string's growth), measured as the rise of its peak resident memory.
constexpr std::size_t listing_bytes_per_entry = 600;

// A field of /proc/<pid>/status in KiB ("VmHWM").
std::size_t status_kib(pid_t pid, std::string const& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field + ":"))
            return std::stoul(line.substr(field.size() + 1));
    }
    return 0;
}

// A folder on a tmpfs (/dev/shm), or a temporary one when there is none; a million entries are made
// fast there and cost no disk.
std::string fmt_name(std::size_t i)
{
    return "entry-" + std::to_string(i);
}

class TmpfsDir {
public:
    TmpfsDir()
    {
        struct statfs info { };
        std::string base = statfs("/dev/shm", &info) == 0 && info.f_type == TMPFS_MAGIC
            ? "/dev/shm"
            : fs::temp_directory_path().string();
        std::string pattern = base + "/vantorel-big-XXXXXX";
        if (mkdtemp(pattern.data()))
            m_path = pattern;
        chmod(m_path.c_str(), 0755);
    }
    ~TmpfsDir()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    fs::path const& path() const { return m_path; }

private:
    fs::path m_path;
};

class BigFolder : public SftpSuiteSession { };

// A folder of 1.000.000 entries (200.000 under the sanitizer) is listed, walked for a download and deleted;
// "." and ".." are not counted, and the listing's memory stays within its bound.
TEST_F(BigFolder, ABigFolderIsListedDownloadedAndDeleted)
{
    TmpfsDir tmpfs;
    ASSERT_FALSE(tmpfs.path().empty());
    auto const big = tmpfs.path() / "big";
    fs::create_directories(big);
    auto const seed = tmpfs.path() / "seed";
    ::close(::open(seed.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    // Hard links of one empty file: a million names without a million inodes. A file system that
    // caps the links of one file gets empty files for the rest.
    for (std::size_t i = 0; i < entry_count; ++i) {
        auto const name = big / fmt_name(i);
        if (::link(seed.c_str(), name.c_str()) == 0)
            continue;
        ASSERT_EQ(errno, EMLINK) << name;
        int const fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name;
        ::close(fd);
    }
    ASSERT_TRUE(s_sshd->running());
    auto const reply = open("v:1", connection(credential(*s_sshd), s_sshd->port()));
    ASSERT_TRUE(reply.value("ok", false)) << reply.dump();

    auto const pid = ipc.pid();
    // The peak is reset first: the vault's key derivation has raised it far above.
    {
        std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
    }
    auto const before = status_kib(pid, "VmHWM");
    auto phase_start = std::chrono::steady_clock::now();
    auto const phase_took = [&](char const* phase) {
        auto const now = std::chrono::steady_clock::now();
        std::cerr << phase << " of " << entry_count << " entries took "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(now - phase_start).count()
                  << " ms\n";
        phase_start = now;
    };
    auto const listed = call("sftp_list", Json { { "sessionId", "v:1" }, { "path", big.string() } }, 240s);
    auto const peak = status_kib(pid, "VmHWM");
    phase_took("listing");
    ASSERT_TRUE(listed.value("ok", false)) << listed.dump().substr(0, 300);
    EXPECT_EQ(listed["value"].size(), entry_count);
    std::cerr << "listing of " << entry_count << " entries: peak resident memory rose by "
              << (peak - before) / 1024 << " MiB\n";
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory in its quarantine, so resident memory tells nothing there.
    EXPECT_LT((peak - before) * 1024, entry_count * listing_bytes_per_entry)
        << "peak KiB before " << before << ", after " << peak;
#endif

    // The download walks the whole folder; the copying is cut short once the walk is done.
    auto const local = tmpfs.path() / "local";
    fs::create_directories(local);
    start_transfer("t-big", "download", Json::array({ item(big, local, "big", true) }));
    auto const walked = ipc.wait_for(
        [](Json const& line) {
            return line.value("event", "") == "sftp://transfer" && line["payload"]["transferId"] == "t-big"
                && line["payload"].value("filesTotal", 0u) > 0;
        },
        240s);
    ASSERT_FALSE(walked.is_null());
    EXPECT_EQ(walked["payload"]["filesTotal"], entry_count);
    phase_took("the download's walk");
    ipc.call("sftp_transfer_cancel", Json { { "transferId", "t-big" } });
    auto const last = final_event("t-big", 240s);
    EXPECT_EQ(last.value("state", ""), "cancelled") << last.dump();

    phase_start = std::chrono::steady_clock::now();
    auto const deleted
        = call("sftp_delete", Json { { "sessionId", "v:1" }, { "paths", { big.string() } } }, 280s);
    phase_took("deleting");
    EXPECT_TRUE(deleted.value("ok", false)) << deleted.dump();
    EXPECT_FALSE(fs::exists(big));
}

} // namespace
