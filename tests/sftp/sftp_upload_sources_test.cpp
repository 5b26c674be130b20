#include "sftp_test_session.h"
#include "slow_link.h"

#include <fstream>
#include <sys/socket.h>
#include <sys/un.h>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

void write_file(fs::path const& path, std::string const& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A unix socket bound at the path; the descriptor stays open for the test.
int bind_socket(fs::path const& path)
{
    int const fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    path.string().copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    return fd;
}

class UploadSources : public SftpSuiteSession {
protected:
    void SetUp() override
    {
        SftpTestSession::SetUp();
        ASSERT_TRUE(s_sshd->running());
        m_socket = bind_socket(work.path() / "sock");
    }
    void TearDown() override { close(m_socket); }

    std::vector<std::string> names_in(fs::path const& folder)
    {
        std::vector<std::string> names;
        for (auto const& entry : fs::recursive_directory_iterator(folder))
            names.push_back(fs::relative(entry.path(), folder).string());
        std::ranges::sort(names);
        return names;
    }

    int m_socket = -1;
};

// Pipes, sockets and devices are skipped in a folder and refused as items of their own; a pipe without
// a writer never holds the session.
TEST_F(UploadSources, OnlyPlainFilesAreCopied)
{
    auto const source = folder("source");
    write_file(source / "a.txt", "inhalt");
    ASSERT_EQ(mkfifo((source / "pipe").c_str(), 0644), 0);
    fs::create_symlink("/dev/null", source / "device");
    fs::create_symlink(work.path() / "sock", source / "sock-link");
    ASSERT_TRUE(open("v:1", connection(credential(*s_sshd), s_sshd->port())).value("ok", false));

    auto const remote = folder("remote");
    start_transfer("t-tree", "upload", Json::array({ item(source, remote, "tree", true) }));
    auto const tree = final_event("t-tree");
    ASSERT_FALSE(tree.is_null());
    EXPECT_EQ(tree["state"], "done") << tree.dump();
    EXPECT_EQ(tree["filesTotal"], 1);
    EXPECT_EQ(names_in(remote), (std::vector<std::string> { "tree", "tree/a.txt" }));

    struct Case {
        fs::path src;
        std::string message;
    };
    std::vector<Case> const cases {
        { source / "pipe", (source / "pipe").string() + ": keine reguläre Datei" },
        { "/dev/null", "/dev/null: keine reguläre Datei" },
        { work.path() / "sock",
            (work.path() / "sock").string() + ": Gerät oder Adresse nicht vorhanden (os error 6)" },
        { source / "gone", (source / "gone").string() + ": Datei oder Ordner nicht gefunden (os error 2)" },
    };
    int n = 0;
    for (auto const& c : cases) {
        auto const id = "t-" + std::to_string(++n);
        start_transfer(id, "upload", Json::array({ item(c.src, remote, "x" + std::to_string(n)) }));
        auto const last = final_event(id, 60s);
        ASSERT_FALSE(last.is_null()) << c.src << " held the transfer";
        EXPECT_EQ(last["state"], "error") << c.src;
        EXPECT_EQ(last["message"], c.message);
        auto const listed
            = call("sftp_list", Json { { "sessionId", "v:1" }, { "path", remote.string() } }, 30s);
        EXPECT_TRUE(listed.value("ok", false)) << listed.dump();
    }
    EXPECT_EQ(names_in(remote), (std::vector<std::string> { "tree", "tree/a.txt" }));
}

// The last file is removed while the first ones are still being copied over a slow link: the transfer
// ends in "error" with the failed open's text. Files are copied several at once, at most 64 open, so
// 64 go first to keep the last from being opened before it is removed.
TEST_F(UploadSources, ASourceThatVanishedAfterTheWalkEndsInError)
{
    SlowLink link(s_sshd->port(), 10ms, 256 * 1024);
    ASSERT_TRUE(open("v:1", connection(credential(*s_sshd), link.port())).value("ok", false));
    auto const local = folder("local");
    auto const remote = folder("remote");
    auto items = Json::array();
    for (int i = 1; i <= 64; ++i) {
        auto const name = "early-" + std::to_string(i) + ".bin";
        write_file(local / name, std::string(32 << 10, 'x'));
        items.push_back(item(local / name, remote, name));
    }
    write_file(local / "last.txt", "zuletzt");
    items.push_back(item(local / "last.txt", remote, "last.txt"));
    start_transfer("t-vanish", "upload", items);
    ASSERT_TRUE(copying("t-vanish"));
    fs::remove(local / "last.txt");
    auto const last = final_event("t-vanish");
    ASSERT_FALSE(last.is_null());
    EXPECT_EQ(last["state"], "error");
    EXPECT_EQ(
        last["message"], (local / "last.txt").string() + ": Datei oder Ordner nicht gefunden (os error 2)");
    EXPECT_EQ(last["filesDone"], 64);
    EXPECT_FALSE(fs::exists(remote / "last.txt"));
}

} // namespace
