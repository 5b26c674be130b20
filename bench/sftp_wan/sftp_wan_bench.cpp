// Times transfers through the harness against OpenSSH's sftp over an emulated link (one-way delay and
// rate cap in each direction) to one loopback sshd, with one cipher and no compression, and prints the
// ratio of each pair (ours to theirs). Theirs is timed without the connection set-up: a batch that only
// connects is timed too and taken off. Ours runs on a session opened before.

#include "fixtures/file_contents.h"
#include "sftp_bench.h"
#include "slow_link.h"

#include <cstdio>
#include <fmt/format.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct LinkRow {
    char const* label;
    std::chrono::milliseconds delay;
    std::size_t bytes_per_second;
    std::size_t big_bytes;
    int small_files;
};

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

    SftpBench bench;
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
        write_random_file(src / "big.bin", row.big_bytes, 1);
        for (int i = 0; i < row.small_files; ++i)
            write_random_file(
                src / "files" / fmt::format("f{:03}.bin", i), 2000, static_cast<unsigned>(i + 2));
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
                { big + " down", bench.ours("download", src / "big.bin", base / "ours-down", false, 1800s),
                    bench.theirs(port,
                        fmt::format("lcd {}\nget {}\n", (base / "theirs-down").string(),
                            (src / "big.bin").string())) });
            pairs.push_back(
                { big + " up", bench.ours("upload", src / "big.bin", base / "ours-up", false, 1800s),
                    bench.theirs(port,
                        fmt::format(
                            "cd {}\nput {}\n", (base / "theirs-up").string(), (src / "big.bin").string())) });
        }
        if (file_pairs) {
            pairs.push_back(
                { files + " down", bench.ours("download", src / "files", base / "ours-down", true, 1800s),
                    bench.theirs(port,
                        fmt::format("lcd {}\nget -r {}\n", (base / "theirs-down").string(),
                            (src / "files").string())) });
            pairs.push_back(
                { files + " up", bench.ours("upload", src / "files", base / "ours-up", true, 1800s),
                    bench.theirs(port,
                        fmt::format("cd {}\nput -r {}\n", (base / "theirs-up").string(),
                            (src / "files").string())) });
        }
        bench.close();
        for (auto const& pair : pairs)
            std::printf("%-16s %-14s ours %8.2f s  sftp %8.2f s  ratio %.2f\n", row.label, pair.label.c_str(),
                pair.ours, pair.theirs, pair.ours / pair.theirs);
        std::fflush(stdout);
    }
    return 0;
}
