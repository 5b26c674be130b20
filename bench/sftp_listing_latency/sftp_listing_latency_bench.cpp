// Times a listing asked during a transfer on a slow link (its answer waits behind the file data already
// on the way) and on the idle link, through the harness, and OpenSSH's sftp doing the same in its one
// session, where "ls" waits for the whole "get" or "put". Prints the figures and the ratio of our median
// wait to sftp's.

#include "fixtures/file_contents.h"
#include "sftp_bench.h"
#include "slow_link.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fmt/format.h>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto delay = 50ms;
constexpr std::size_t bytes_per_second = 64 * 1024;
constexpr std::size_t file_bytes = 4 << 20;
// Listings asked during one transfer, this far apart.
constexpr int samples = 8;
constexpr auto spacing = 4s;

double list(SftpBench& bench, fs::path const& folder)
{
    auto const start = SftpBench::Clock::now();
    int const id = bench.ipc->send(
        "sftp_list", Json { { "sessionId", bench.session_id() }, { "path", folder.string() } });
    auto const reply = bench.ipc->reply(id, 120s);
    double const taken = seconds_since(start);
    if (!reply.value("ok", false))
        std::fprintf(stderr, "listing failed: %s\n", reply.dump().c_str());
    return taken;
}

// The listing waits while the file moves, one every `spacing`, beginning with its first data.
std::vector<double> during(SftpBench& bench, std::string const& direction, fs::path const& src,
    fs::path const& dst_dir, fs::path const& listed)
{
    auto const transfer = bench.begin_transfer(direction, src, dst_dir, false);
    bench.ipc->wait_for(
        [&](Json const& line) {
            return line.value("event", "") == "sftp://transfer"
                && line["payload"]["transferId"] == transfer.id && line["payload"].value("bytes", 0u) > 0;
        },
        120s, transfer.from);
    std::vector<double> waits;
    for (int i = 0; i < samples && !bench.has_ended(transfer); ++i) {
        waits.push_back(list(bench, listed));
        std::this_thread::sleep_for(spacing);
    }
    bench.wait_for_end(transfer, 600s);
    return waits;
}

// From the transfer's start to the answer of the "ls" after it.
double theirs(SftpBench& bench, std::uint16_t port, std::string const& transfer, fs::path const& listed)
{
    return bench.theirs(port, fmt::format("{}\nls {}\n", transfer, listed.string()));
}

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
    SftpBench bench;
    if (!bench.start()) {
        std::fprintf(stderr, "sshd or the harness did not start\n");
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
    write_random_file(src / "big.bin", file_bytes, 1);
    for (auto const* name : { "ours-down", "ours-up", "theirs-down", "theirs-up" })
        fs::create_directories(root / name);

    std::vector<double> idle;
    for (int i = 0; i < 5; ++i)
        idle.push_back(list(bench, listed));
    auto const down = during(bench, "download", src / "big.bin", root / "ours-down", listed);
    auto const up = during(bench, "upload", root / "ours-down" / "big.bin", root / "ours-up", listed);

    // Each connection of the link has a rate of its own, so sftp's meet no traffic of ours.
    auto const port = link.port();
    double const theirs_down = theirs(bench, port,
        fmt::format("lcd {}\nget {}", (root / "theirs-down").string(), (src / "big.bin").string()), listed);
    double const theirs_up = theirs(bench, port,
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
