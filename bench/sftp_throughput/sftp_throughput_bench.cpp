// Times four transfers through the harness against OpenSSH's sftp on one loopback sshd with one cipher
// and no compression, and prints the ratio of each (ours to theirs). Theirs is timed without the
// connection set-up: a batch that only connects is timed too and taken off.

#include "sftp_bench.h"

#include <cstdio>
#include <fmt/format.h>
#include <fstream>
#include <random>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Writes 50 folders of 100 files, 5,000 in all. Every file is a prefix of one random block, so the
// files differ in length but share their first bytes.
void make_small_files(fs::path const& root)
{
    // The fixed seed gives the same bytes and sizes on every run, which keeps runs comparable.
    std::mt19937 random(42);
    std::vector<char> bytes(16 * 1024);
    for (auto& byte : bytes)
        byte = static_cast<char>(random());
    for (int folder = 0; folder < 50; ++folder) {
        auto const path = root / fmt::format("d{:02}", folder);
        fs::create_directories(path);
        for (int file = 0; file < 100; ++file) {
            // The remainder lies in 0 to 15360, so sizes run from 1024 to 16384 bytes and never
            // pass the end of the 16 KiB block.
            auto const size = 1024 + random() % (15 * 1024 + 1);
            std::ofstream(path / fmt::format("f{:03}.bin", file), std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(size));
        }
    }
}

} // namespace

int main()
{
    SftpBench bench;
    // The order matters: `sshd` is created by start(), and the short circuit keeps its port from
    // being asked when start() fails.
    if (!bench.start() || !bench.open(bench.sshd->port())) {
        std::fprintf(stderr, "the SFTP session did not open\n");
        return 1;
    }
    auto const port = bench.sshd->port();
    auto const root = bench.dir.path();
    // Each client and direction gets a folder of its own, so no run finds files another one left.
    fs::create_directories(root / "src");
    fs::create_directories(root / "ours-down");
    fs::create_directories(root / "ours-up");
    fs::create_directories(root / "theirs-down");
    fs::create_directories(root / "theirs-up");
    // 1073741824 bytes are 1 GiB. The shell makes the file, so it never has to fit in this
    // program's memory.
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
    // Braced initialisers are evaluated left to right, so our transfer has ended before sftp
    // starts and the two do not compete for the machine.
    rows.push_back({ "1 GiB down", bench.ours("download", src / "big.bin", root / "ours-down", false, 600s),
        bench.theirs(port,
            fmt::format("lcd {}\nget {}\n", (root / "theirs-down").string(), (src / "big.bin").string())) });
    // Both uploads read the original under src, not the copy fetched by the download before.
    rows.push_back({ "1 GiB up", bench.ours("upload", src / "big.bin", root / "ours-up", false, 600s),
        bench.theirs(port,
            fmt::format("cd {}\nput {}\n", (root / "theirs-up").string(), (src / "big.bin").string())) });
    // The flag marks the item as a folder, the counterpart of sftp's -r. The tree lands beside
    // big.bin from the first pair, under a different name.
    rows.push_back({ "5,000 files down",
        bench.ours("download", src / "small", root / "ours-down", true, 600s),
        bench.theirs(port,
            fmt::format("lcd {}\nget -r {}\n", (root / "theirs-down").string(), (src / "small").string())) });
    rows.push_back({ "5,000 files up", bench.ours("upload", src / "small", root / "ours-up", true, 600s),
        bench.theirs(port,
            fmt::format("cd {}\nput -r {}\n", (root / "theirs-up").string(), (src / "small").string())) });
    // A ratio above 1 means ours was slower: 12 s against 10 s prints 1.20.
    for (auto const& row : rows)
        std::printf("%-18s ours %7.3f s  sftp %7.3f s  ratio %.2f\n", row.label.c_str(), row.ours, row.theirs,
            row.ours / row.theirs);
    bench.close();
    return 0;
}
