// Times transfers through the harness against OpenSSH's sftp over an emulated link (one-way delay and
// rate cap in each direction) to one loopback sshd, with one cipher and no compression, and prints the
// ratio of each pair (ours to theirs). Theirs is timed without the connection set-up: a batch that only
// connects is timed too and taken off. Ours runs on a session opened before.

#include "slow_link.h"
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

struct LinkRow {
    char const* label;
    std::chrono::milliseconds delay;
    std::size_t bytes_per_second;
    std::size_t big_bytes;
    int small_files;
};

struct Bench {
    FixtureDir dir;
    fs::path server_dir = dir.path() / "sshd";
    std::unique_ptr<Sshd> sshd;
    FixtureDir data;
    std::unique_ptr<IpcProcess> ipc;
    Json credential;
    Json tenant;
    int transfers = 0;
    int sessions = 0;
    std::string session_id;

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
        tenant = ipc->call("tenant_save", Json { { "tenant", { { "id", "" }, { "name", "T" } } } })["id"];
        credential = ipc->call("credential_save",
            Json { { "credential",
                       { { "id", "" }, { "tenantId", tenant }, { "name", "C" },
                           { "username", getpwuid(getuid())->pw_name }, { "kind", "key" } } },
                { "secret", sshd->client_key() }, { "passphrase", nullptr } })["id"];
        return true;
    }

    // Opens a session through the link's port.
    bool open(std::uint16_t port)
    {
        auto const connection = ipc->call("connection_save",
            Json { { "connection",
                { { "id", "" }, { "tenantId", tenant }, { "name", "S" }, { "protocol", "sftp" },
                    { "host", "127.0.0.1" }, { "port", port }, { "credentialId", credential },
                    { "settings", Json::object() } } } })["id"];
        session_id = fmt::format("b:{}", ++sessions);
        auto const from = ipc->other_lines().size();
        int const id = ipc->send("sftp_open",
            Json { { "sessionId", session_id }, { "connectionId", connection }, { "login", nullptr } });
        ipc->wait_for([](Json const& line) { return line.value("event", "") == "ssh://hostkey"; }, 60s, from);
        ipc->call("ssh_hostkey_answer", Json { { "sessionId", session_id }, { "accept", true } });
        return ipc->reply(id, 120s).value("ok", false);
    }

    void close() { ipc->call("sftp_close", Json { { "sessionId", session_id } }); }

    double ours(std::string const& direction, fs::path const& src, fs::path const& dst_dir, bool is_dir)
    {
        auto const transfer_id = fmt::format("bench-{}", ++transfers);
        auto const from = ipc->other_lines().size();
        auto const start = Clock::now();
        ipc->call("sftp_transfer",
            Json { { "sessionId", session_id }, { "transferId", transfer_id }, { "direction", direction },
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
            1800s, from);
        double const taken = seconds_since(start);
        if (end.is_null() || end["payload"]["state"] != "done")
            std::fprintf(stderr, "transfer failed: %s\n", end.dump().c_str());
        return taken;
    }

    double sftp_batch(std::uint16_t port, std::string const& commands)
    {
        auto const batch = dir.path() / "batch";
        std::ofstream(batch) << commands;
        auto const command
            = fmt::format("sftp -q -b '{}' -i '{}' -c {} -o Compression=no -o StrictHostKeyChecking=no "
                          "-o UserKnownHostsFile=/dev/null -o LogLevel=ERROR -P {} {}@127.0.0.1 >/dev/null",
                batch.string(), (server_dir / "client").string(), cipher, port, getpwuid(getuid())->pw_name);
        auto const start = Clock::now();
        if (!run_shell(command))
            std::fprintf(stderr, "sftp failed: %s\n", commands.c_str());
        return seconds_since(start);
    }

    double theirs(std::uint16_t port, std::string const& commands)
    {
        double const connect_only = sftp_batch(port, "pwd\n");
        return sftp_batch(port, commands) - connect_only;
    }
};

void make_file(fs::path const& path, std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(random());
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<LinkRow> const links {
        { "25 ms, 10 MiB/s", 25ms, 10u << 20, 32u << 20, 500 },
        { "100 ms, 1 MiB/s", 100ms, 1u << 20, 32u << 20, 500 },
        { "25 ms, 64 KiB/s", 25ms, 64u << 10, 4u << 20, 50 },
    };
    std::vector<std::size_t> chosen;
    if (argc > 1)
        chosen.push_back(std::stoul(argv[1]));
    else
        chosen = { 0, 1, 2 };
    // A second argument runs only the pairs of the large file ("big") or of the small files ("files").
    std::string const only = argc > 2 ? argv[2] : "";
    bool const big_pairs = only != "files";
    bool const file_pairs = only != "big";

    Bench bench;
    if (!bench.start()) {
        std::fprintf(stderr, "sshd did not start\n");
        return 1;
    }
    auto const root = bench.dir.path();
    for (auto const index : chosen) {
        auto const& row = links.at(index);
        auto const base = root / fmt::format("link{}", index);
        auto const src = base / "src";
        fs::create_directories(src / "files");
        make_file(src / "big.bin", row.big_bytes, 1);
        for (int i = 0; i < row.small_files; ++i)
            make_file(src / "files" / fmt::format("f{:03}.bin", i), 2000, static_cast<unsigned>(i + 2));
        for (auto const* name : { "ours-down", "ours-up", "theirs-down", "theirs-up" })
            fs::create_directories(base / name);

        SlowLink link(bench.sshd->port(), row.delay, row.bytes_per_second);
        if (!bench.open(link.port())) {
            std::fprintf(stderr, "the SFTP session did not open through %s\n", row.label);
            return 1;
        }
        auto const port = link.port();
        auto const big = fmt::format("{} MiB", row.big_bytes >> 20);
        auto const files = fmt::format("{} files", row.small_files);
        struct Pair {
            std::string label;
            double ours;
            double theirs;
        };
        std::vector<Pair> pairs;
        if (big_pairs) {
            pairs.push_back(
                { big + " down", bench.ours("download", src / "big.bin", base / "ours-down", false),
                    bench.theirs(port,
                        fmt::format("lcd {}\nget {}\n", (base / "theirs-down").string(),
                            (src / "big.bin").string())) });
            pairs.push_back({ big + " up", bench.ours("upload", src / "big.bin", base / "ours-up", false),
                bench.theirs(port,
                    fmt::format(
                        "cd {}\nput {}\n", (base / "theirs-up").string(), (src / "big.bin").string())) });
        }
        if (file_pairs) {
            pairs.push_back(
                { files + " down", bench.ours("download", src / "files", base / "ours-down", true),
                    bench.theirs(port,
                        fmt::format("lcd {}\nget -r {}\n", (base / "theirs-down").string(),
                            (src / "files").string())) });
            pairs.push_back({ files + " up", bench.ours("upload", src / "files", base / "ours-up", true),
                bench.theirs(port,
                    fmt::format(
                        "cd {}\nput -r {}\n", (base / "theirs-up").string(), (src / "files").string())) });
        }
        bench.close();
        for (auto const& pair : pairs)
            std::printf("%-16s %-14s ours %8.2f s  sftp %8.2f s  ratio %.2f\n", row.label, pair.label.c_str(),
                pair.ours, pair.theirs, pair.ours / pair.theirs);
        std::fflush(stdout);
    }
    return 0;
}
