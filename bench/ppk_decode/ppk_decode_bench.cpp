// Times decoding a PuTTY key file into an OpenSSH key against puttygen doing the same conversion,
// alternating runs, and prints the ratio of the medians. puttygen's time includes its start.

#include "ssh/ppk_key.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fmt/format.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// POSIX leaves this declaration to the program; it is handed on so that puttygen inherits our
// environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int rounds = 7;

std::string read_text(char const* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sorts its own copy, so the caller's order stays. Seven values give index 3, the fourth smallest;
// an empty vector is not allowed.
double median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values[values.size() / 2];
}

bool run_puttygen(std::string const& key, std::string const& pass_file)
{
    std::string const out = "/dev/null";
    std::vector<std::string> args { "puttygen", key, "--old-passphrase", pass_file, "-O", "private-openssh",
        "-o", out };
    // Points into the strings of `args`, which must not change until the spawn. The list has to
    // end with a null pointer.
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Looks the program up in PATH and returns an error number, with 0 for success.
    if (posix_spawnp(&pid, "puttygen", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal counts as a failure, as does a nonzero exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: ppk_decode_bench <key.ppk> <passphrase file>\n", stderr);
        return 2;
    }
    auto const text = read_text(argv[1]);
    auto passphrase = read_text(argv[2]);
    // An editor's line end is not part of the passphrase: "abc\r\n" becomes "abc". puttygen gets
    // the file itself and not this string.
    while (!passphrase.empty() && (passphrase.back() == '\n' || passphrase.back() == '\r'))
        passphrase.pop_back();
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int round = 0; round < rounds; ++round) {
        auto const start = Clock::now();
        auto const decoded = ppk_to_openssh(text, passphrase);
        // The time is taken before the result is checked. The key text was read ahead of the loop,
        // so our figure holds no file access, while puttygen reads the key in each round.
        ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!decoded) {
            std::fprintf(stderr, "decoding failed: %s\n", decoded.error().text.c_str());
            return 1;
        }
        auto const started = Clock::now();
        if (!run_puttygen(argv[1], argv[2])) {
            std::fputs("puttygen failed\n", stderr);
            return 1;
        }
        theirs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    }
    auto const ratio = median(ours) / median(theirs);
    fmt::print("ppk decode: {:.1f} ms, puttygen -O private-openssh: {:.1f} ms, ratio {:.2f} (limit 1.5)\n",
        median(ours), median(theirs), ratio);
    // The exit code carries the verdict: 30 ms against 20 ms is 1.5 and still passes, anything
    // above gives 1, as a failed run does.
    return ratio <= 1.5 ? 0 : 1;
}
