// Times four transfers through the harness against OpenSSH's sftp on one loopback sshd with one cipher
// and no compression, and prints the ratio of each (ours to theirs). Theirs is timed without the
// connection set-up: a batch that only connects is timed too and taken off.

#include "ssh_harness.h"

#include <chrono>
#include <cstdio>
#include <fmt/format.h>
#include <fstream>
#include <pwd.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr char const* cipher = "chacha20-poly1305@openssh.com";

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Bench {
    FixtureDir dir;
    fs::path server_dir = dir.path() / "sshd";
    std::unique_ptr<Sshd> sshd;
    FixtureDir data;
    std::unique_ptr<IpcProcess> ipc;
    int transfers = 0;

    bool start()
    {
        fs::create_directories(server_dir);
        chmod(server_dir.c_str(), 0755);
        sshd = std::make_unique<Sshd>(server_dir, KeyboardInteractive::No, SftpSubsystem::Yes);
        if (!sshd->running())
            return false;
        chmod((server_dir / "client").c_str(), 0600);
        ipc = std::make_unique<IpcProcess>(data.path());
        ipc->call("vault_setup", Json { { "password", "Korrekt-Pferd-Batterie" }, { "remember", false } });
        auto const tenant
            = ipc->call("tenant_save", Json { { "tenant", { { "id", "" }, { "name", "T" } } } })["id"];
        auto const credential = ipc->call("credential_save",
            Json { { "credential",
                       { { "id", "" }, { "tenantId", tenant }, { "name", "C" },
                           { "username", getpwuid(getuid())->pw_name }, { "kind", "key" } } },
                { "secret", sshd->client_key() }, { "passphrase", nullptr } })["id"];
        auto const connection = ipc->call("connection_save",
            Json { { "connection",
                { { "id", "" }, { "tenantId", tenant }, { "name", "S" }, { "protocol", "sftp" },
                    { "host", "127.0.0.1" }, { "port", sshd->port() }, { "credentialId", credential },
                    { "settings", Json::object() } } } })["id"];
        int const id = ipc->send("sftp_open",
            Json { { "sessionId", "b:1" }, { "connectionId", connection }, { "login", nullptr } });
        ipc->wait_for([](Json const& line) { return line.value("event", "") == "ssh://hostkey"; }, 20s);
        ipc->call("ssh_hostkey_answer", Json { { "sessionId", "b:1" }, { "accept", true } });
        auto const reply = ipc->reply(id, 30s);
        return reply.value("ok", false);
    }

    double ours(std::string const& direction, fs::path const& src, fs::path const& dst_dir, bool is_dir)
    {
        auto const transfer_id = fmt::format("bench-{}", ++transfers);
        auto const from = ipc->other_lines().size();
        auto const start = Clock::now();
        ipc->call("sftp_transfer",
            Json { { "sessionId", "b:1" }, { "transferId", transfer_id }, { "direction", direction },
                { "items",
                    Json::array({ Json { { "src", src.string() }, { "dstDir", dst_dir.string() },
                        { "name", src.filename().string() }, { "isDir", is_dir } } }) },
                { "conflict", "overwrite" } });
        auto const end = ipc->wait_for(
            [&](Json const& line) {
                if (line.value("event", "") != "sftp://transfer"
                    || line["payload"]["transferId"] != transfer_id)
                    return false;
                auto const state = line["payload"]["state"];
                return state == "done" || state == "error" || state == "cancelled";
            },
            600s, from);
        double const taken = seconds_since(start);
        if (end.is_null() || end["payload"]["state"] != "done")
            std::fprintf(stderr, "transfer failed: %s\n", end.dump().c_str());
        return taken;
    }

    double sftp_batch(std::string const& commands)
    {
        auto const batch = dir.path() / "batch";
        std::ofstream(batch) << commands;
        auto const command
            = fmt::format("sftp -q -b '{}' -i '{}' -c {} -o Compression=no -o StrictHostKeyChecking=no "
                          "-o UserKnownHostsFile=/dev/null -o LogLevel=ERROR -P {} {}@127.0.0.1 >/dev/null",
                batch.string(), (server_dir / "client").string(), cipher, sshd->port(),
                getpwuid(getuid())->pw_name);
        auto const start = Clock::now();
        if (!run_shell(command))
            std::fprintf(stderr, "sftp failed: %s\n", commands.c_str());
        return seconds_since(start);
    }

    double theirs(std::string const& commands)
    {
        double const connect_only = sftp_batch("pwd\n");
        return sftp_batch(commands) - connect_only;
    }
};

void make_small_files(fs::path const& root)
{
    std::mt19937 random(42);
    std::vector<char> bytes(16 * 1024);
    for (auto& byte : bytes)
        byte = static_cast<char>(random());
    for (int folder = 0; folder < 50; ++folder) {
        auto const path = root / fmt::format("d{:02}", folder);
        fs::create_directories(path);
        for (int file = 0; file < 100; ++file) {
            auto const size = 1024 + random() % (15 * 1024 + 1);
            std::ofstream(path / fmt::format("f{:03}.bin", file), std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(size));
        }
    }
}

} // namespace

int main()
{
    Bench bench;
    if (!bench.start()) {
        std::fprintf(stderr, "the SFTP session did not open\n");
        return 1;
    }
    auto const root = bench.dir.path();
    fs::create_directories(root / "src");
    fs::create_directories(root / "ours-down");
    fs::create_directories(root / "ours-up");
    fs::create_directories(root / "theirs-down");
    fs::create_directories(root / "theirs-up");
    if (!run_shell("head -c 1073741824 /dev/urandom > '" + (root / "src" / "big.bin").string() + "'"))
        return 1;
    make_small_files(root / "src" / "small");

    struct Row {
        std::string label;
        double ours;
        double theirs;
    };
    std::vector<Row> rows;
    auto const src = root / "src";
    rows.push_back({ "1 GiB down", bench.ours("download", src / "big.bin", root / "ours-down", false),
        bench.theirs(
            fmt::format("lcd {}\nget {}\n", (root / "theirs-down").string(), (src / "big.bin").string())) });
    rows.push_back({ "1 GiB up", bench.ours("upload", src / "big.bin", root / "ours-up", false),
        bench.theirs(
            fmt::format("cd {}\nput {}\n", (root / "theirs-up").string(), (src / "big.bin").string())) });
    rows.push_back({ "5,000 files down", bench.ours("download", src / "small", root / "ours-down", true),
        bench.theirs(
            fmt::format("lcd {}\nget -r {}\n", (root / "theirs-down").string(), (src / "small").string())) });
    rows.push_back({ "5,000 files up", bench.ours("upload", src / "small", root / "ours-up", true),
        bench.theirs(
            fmt::format("cd {}\nput -r {}\n", (root / "theirs-up").string(), (src / "small").string())) });
    for (auto const& row : rows)
        std::printf("%-18s ours %7.3f s  sftp %7.3f s  ratio %.2f\n", row.label.c_str(), row.ours, row.theirs,
            row.ours / row.theirs);
    bench.ipc->call("sftp_close", Json { { "sessionId", "b:1" } });
    return 0;
}
