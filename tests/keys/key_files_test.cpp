#include "fixtures/ipc_process.h"
#include "fixtures/row_label.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using row_label::PrintTo;

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

constexpr std::string_view private_key
    = "-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----\n";

void write_file(fs::path const& path, std::string_view text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A private-key text padded with comment lines to exactly `size` bytes.
std::string key_of_size(std::size_t size)
{
    std::string text(private_key);
    text.resize(size, '#');
    return text;
}

// The harness runs with HOME pointing at a folder of the test's own and without USERPROFILE.
class KeyFiles : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("HOME", home.path().c_str(), 1);
        unsetenv("USERPROFILE");
        fs::create_directory(ssh);
    }

    Json call(std::string const& cmd, Json const& args = Json::object())
    {
        ipc.emplace(data.path());
        auto const id = ipc->send(cmd, args);
        return ipc->reply(id, 5s);
    }

    TempDir data;
    TempDir home;
    fs::path ssh = home.path() / ".ssh";
    std::optional<IpcProcess> ipc;
};

TEST_F(KeyFiles, ListsOnlyPrivateKeysSortedByTheBytesOfTheirNames)
{
    for (auto const* name : { "id_ed25519", "Zeta", "alpha", "Alpha" })
        write_file(ssh / name, private_key);
    write_file(ssh / "id_ed25519.pub", "ssh-ed25519 AAAA user@host\n");
    write_file(ssh / "id_rsa.PUB", "ssh-rsa AAAA user@host\n");
    for (auto const* name : { "known_hosts", "config", "authorized_keys", "known_hosts.old" })
        write_file(ssh / name, private_key);
    write_file(ssh / "putty.ppk", "PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\n");
    write_file(ssh / "bom.ppk", "\xEF\xBB\xBFPuTTY-User-Key-File-3: ssh-ed25519\n");
    write_file(ssh / "blank.ppk", " PuTTY-User-Key-File-3: ssh-ed25519\n");
    // "PRIVATE KEY-----" in UTF-16: not UTF-8 text.
    std::string utf16 = "\xFF\xFE";
    for (char c : private_key)
        utf16 += std::string { c, '\0' };
    write_file(ssh / "utf16", utf16);
    write_file(ssh / "size65535", key_of_size(65535));
    write_file(ssh / "size65536", key_of_size(65536));
    fs::create_directory(ssh / "folder_key");
    fs::create_symlink(ssh / "alpha", ssh / "link_key");
    ASSERT_EQ(mkfifo((ssh / "fifo_key").c_str(), 0600), 0);

    auto const reply = call("ssh_key_files");
    ASSERT_TRUE(reply["ok"].get<bool>()) << reply.dump();
    std::vector<std::string> names;
    for (auto const& file : reply["value"]) {
        names.push_back(file["name"]);
        EXPECT_EQ(file["path"], (ssh / file["name"].get<std::string>()).string());
    }
    EXPECT_EQ(names,
        (std::vector<std::string> { "Alpha", "Zeta", "alpha", "id_ed25519", "putty.ppk", "size65535" }));
}

TEST_F(KeyFiles, WithoutASshFolderTheListIsEmpty)
{
    fs::remove(ssh);
    auto const reply = call("ssh_key_files");
    EXPECT_EQ(reply["value"], Json::array()) << reply.dump();
}

struct ReadCase {
    char const* label;
    std::string path; // relative to .ssh unless it starts with "/"
    std::optional<std::size_t> size; // the key read back
    char const* error; // the reply, "{}" standing for the path
};

class KeyRead : public KeyFiles, public testing::WithParamInterface<ReadCase> { };

// A FIFO without a writer and /dev/zero must fail at once, not block or fill memory.
TEST_P(KeyRead, RepliesAsTheTableSays)
{
    auto const& row = GetParam();
    write_file(ssh / "size65536", key_of_size(65536));
    write_file(ssh / "size65537", key_of_size(65537));
    write_file(ssh / "latin1", "\xE4\n");
    ASSERT_EQ(mkfifo((ssh / "fifo").c_str(), 0600), 0);
    auto const path = row.path.starts_with('/') ? row.path : (ssh / row.path).string();
    auto const reply = call("ssh_key_read", Json { { "path", path } });
    ASSERT_TRUE(reply.contains("ok")) << "no reply in time";
    if (row.size) {
        ASSERT_TRUE(reply["ok"].get<bool>()) << reply.dump();
        EXPECT_EQ(reply["value"], key_of_size(*row.size));
        return;
    }
    EXPECT_EQ(reply["error"], fmt::format(fmt::runtime(row.error), path));
}

INSTANTIATE_TEST_SUITE_P(All, KeyRead,
    testing::Values(ReadCase { "exactly_65536", "size65536", 65536, nullptr },
        ReadCase { "above_65536", "size65537", std::nullopt, "Die Datei ist zu groß für einen Schlüssel." },
        // The same text as a file pane's for a path that is not there.
        ReadCase { "missing", "nothing", std::nullopt, "Nicht gefunden: {}" },
        ReadCase { "fifo", "fifo", std::nullopt, "{}: Ungültiges Argument (os error 22)" },
        ReadCase { "dev_zero", "/dev/zero", std::nullopt, "{}: Ungültiges Argument (os error 22)" },
        ReadCase { "folder", "/tmp", std::nullopt, "{}: Ist ein Ordner (os error 21)" },
        ReadCase { "not_utf8", "latin1", std::nullopt, "{}: Ungültige Zeichenfolge (os error 84)" }),
    [](auto const& info) { return std::string(info.param.label); });

} // namespace
