// Times a listing asked during a transfer on a slow link (its answer waits behind the file data already
// on the way) and on the idle link, through the harness, and OpenSSH's sftp doing the same in its one
// session, where "ls" waits for the whole "get" or "put". Prints the figures and the ratio of our median
// wait to sftp's.

#include "slow_link.h"
#include "ssh_harness.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fmt/format.h>
#include <fstream>
#include <pwd.h>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr char const* cipher = "chacha20-poly1305@openssh.com";
constexpr auto delay = 50ms;
constexpr std::size_t bytes_per_second = 64 * 1024;
constexpr std::size_t file_bytes = 4 << 20;
// Listings asked during one transfer, this far apart.
constexpr int samples = 8;
constexpr auto spacing = 4s;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string user_name()
{
    return getpwuid(getuid())->pw_name;
}

void make_file(fs::path const& path, std::size_t size)
{
    std::mt19937 random(1);
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(random());
    std::ofstream(path, std::ios::binary) << bytes;
}

struct Bench {
    FixtureDir dir;
    fs::path server_dir = dir.path() / "sshd";
    std::unique_ptr<Sshd> sshd;
    FixtureDir data;
    std::unique_ptr<IpcProcess> ipc;
    std::string session_id = "b:1";
    int transfers = 0;

    bool start_server()
    {
        fs::create_directories(server_dir);
        chmod(server_dir.c_str(), 0755);
        sshd = std::make_unique<Sshd>(server_dir, KeyboardInteractive::No, SftpSubsystem::Yes);
        if (!sshd->running())
            return false;
        chmod((server_dir / "client").c_str(), 0600);
        return true;
    }

    // Opens the session through the link's port.
    bool open(std::uint16_t port)
    {
        ipc = std::make_unique<IpcProcess>(data.path());
        ipc->call("vault_setup", Json { { "password", "Korrekt-Pferd-Batterie" }, { "remember", false } });
        auto const tenant
            = ipc->call("tenant_save", Json { { "tenant", { { "id", "" }, { "name", "T" } } } })["id"];
        auto const credential = ipc->call("credential_save",
            Json { { "credential",
                       { { "id", "" }, { "tenantId", tenant }, { "name", "C" }, { "username", user_name() },
                           { "kind", "key" } } },
                { "secret", sshd->client_key() }, { "passphrase", nullptr } })["id"];
        auto const connection = ipc->call("connection_save",
            Json { { "connection",
                { { "id", "" }, { "tenantId", tenant }, { "name", "S" }, { "protocol", "sftp" },
                    { "host", "127.0.0.1" }, { "port", port }, { "credentialId", credential },
                    { "settings", Json::object() } } } })["id"];
        int const id = ipc->send("sftp_open",
            Json { { "sessionId", session_id }, { "connectionId", connection }, { "login", nullptr } });
        ipc->wait_for([](Json const& line) { return line.value("event", "") == "ssh://hostkey"; }, 60s);
        ipc->call("ssh_hostkey_answer", Json { { "sessionId", session_id }, { "accept", true } });
        return ipc->reply(id, 120s).value("ok", false);
    }

    double list(fs::path const& folder)
    {
        auto const start = Clock::now();
        int const id
            = ipc->send("sftp_list", Json { { "sessionId", session_id }, { "path", folder.string() } });
        auto const reply = ipc->reply(id, 120s);
        double const taken = seconds_since(start);
        if (!reply.value("ok", false))
            std::fprintf(stderr, "listing failed: %s\n", reply.dump().c_str());
        return taken;
    }

    bool transfer_ended(std::string const& transfer_id, std::size_t from) const
    {
        auto const& lines = ipc->other_lines();
        return std::any_of(
            lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end(), [&](Json const& line) {
                if (line.value("event", "") != "sftp://transfer"
                    || line["payload"]["transferId"] != transfer_id)
                    return false;
                auto const state = line["payload"].value("state", "");
                return state == "done" || state == "error" || state == "cancelled";
            });
    }

    // The listing waits while the file moves, one every `spacing`, beginning with its first data.
    std::vector<double> during(
        std::string const& direction, fs::path const& src, fs::path const& dst_dir, fs::path const& listed)
    {
        auto const transfer_id = fmt::format("bench-{}", ++transfers);
        auto const from = ipc->other_lines().size();
        ipc->call("sftp_transfer",
            Json { { "sessionId", session_id }, { "transferId", transfer_id }, { "direction", direction },
                { "items",
                    Json::array({ Json { { "src", src.string() }, { "dstDir", dst_dir.string() },
                        { "name", src.filename().string() }, { "isDir", false } } }) },
                { "conflict", "overwrite" } });
        ipc->wait_for(
            [&](Json const& line) {
                return line.value("event", "") == "sftp://transfer"
                    && line["payload"]["transferId"] == transfer_id && line["payload"].value("bytes", 0u) > 0;
            },
            120s, from);
        std::vector<double> waits;
        for (int i = 0; i < samples && !transfer_ended(transfer_id, from); ++i) {
            waits.push_back(list(listed));
            std::this_thread::sleep_for(spacing);
        }
        ipc->wait_for(
            [&](Json const& line) {
                if (line.value("event", "") != "sftp://transfer"
                    || line["payload"]["transferId"] != transfer_id)
                    return false;
                auto const state = line["payload"].value("state", "");
                return state == "done" || state == "error" || state == "cancelled";
            },
            600s, from);
        return waits;
    }

    double sftp_batch(std::uint16_t port, std::string const& commands)
    {
        auto const batch = dir.path() / "batch";
        std::ofstream(batch) << commands;
        auto const command
            = fmt::format("sftp -q -b '{}' -i '{}' -c {} -o Compression=no -o StrictHostKeyChecking=no "
                          "-o UserKnownHostsFile=/dev/null -o LogLevel=ERROR -P {} {}@127.0.0.1 >/dev/null",
                batch.string(), (server_dir / "client").string(), cipher, port, user_name());
        auto const start = Clock::now();
        if (!run_shell(command))
            std::fprintf(stderr, "sftp failed: %s\n", commands.c_str());
        return seconds_since(start);
    }

    // From the transfer's start to the answer of the "ls" after it.
    double theirs(std::uint16_t port, std::string const& transfer, fs::path const& listed)
    {
        double const connect_only = sftp_batch(port, "pwd\n");
        return sftp_batch(port, fmt::format("{}\nls {}\n", transfer, listed.string())) - connect_only;
    }
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::ranges::sort(values);
    return values[values.size() / 2];
}

double longest(std::vector<double> const& values)
{
    return values.empty() ? 0 : std::ranges::max(values);
}

} // namespace

int main()
{
    Bench bench;
    if (!bench.start_server()) {
        std::fprintf(stderr, "sshd did not start\n");
        return 1;
    }
    SlowLink link(bench.sshd->port(), delay, bytes_per_second);
    if (!bench.open(link.port())) {
        std::fprintf(stderr, "the SFTP session did not open through the link\n");
        return 1;
    }
    auto const root = bench.dir.path();
    auto const listed = root / "listed";
    fs::create_directories(listed);
    for (auto const* name : { "a.txt", "b.txt", "c.txt" })
        std::ofstream(listed / name) << name;
    auto const src = root / "src";
    fs::create_directories(src);
    make_file(src / "big.bin", file_bytes);
    for (auto const* name : { "ours-down", "ours-up", "theirs-down", "theirs-up" })
        fs::create_directories(root / name);

    std::vector<double> idle;
    for (int i = 0; i < 5; ++i)
        idle.push_back(bench.list(listed));
    auto const down = bench.during("download", src / "big.bin", root / "ours-down", listed);
    auto const up = bench.during("upload", root / "ours-down" / "big.bin", root / "ours-up", listed);

    // Each connection of the link has a rate of its own, so sftp's meet no traffic of ours.
    auto const port = link.port();
    double const theirs_down = bench.theirs(port,
        fmt::format("lcd {}\nget {}", (root / "theirs-down").string(), (src / "big.bin").string()), listed);
    double const theirs_up = bench.theirs(port,
        fmt::format("cd {}\nput {}", (root / "theirs-up").string(), (src / "big.bin").string()), listed);

    std::printf("link 50 ms, 64 KiB/s, 4 MiB file; listing of 3 entries\n");
    std::printf("idle link        ours median %6.2f s\n", median(idle));
    std::printf(
        "during download  ours median %6.2f s  longest %6.2f s (%zu listings)  sftp %7.2f s  ratio %.3f\n",
        median(down), longest(down), down.size(), theirs_down, median(down) / theirs_down);
    std::printf(
        "during upload    ours median %6.2f s  longest %6.2f s (%zu listings)  sftp %7.2f s  ratio %.3f\n",
        median(up), longest(up), up.size(), theirs_up, median(up) / theirs_up);
    return 0;
}
