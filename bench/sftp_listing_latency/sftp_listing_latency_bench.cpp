// Times listings through the harness over an emulated slow link (one-way delay and rate cap in each
// direction) to one loopback sshd: while a download fills the link, and on the idle link as the
// reference. A listing should wait for little of the download's data.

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

constexpr int listings = 10;

struct Figures {
    double median = 0;
    double slowest = 0;
};

Figures figures(std::vector<double> seconds)
{
    std::ranges::sort(seconds);
    return { seconds[seconds.size() / 2], seconds.back() };
}

} // namespace

int main()
{
    FixtureDir dir;
    auto const server_dir = dir.path() / "sshd";
    fs::create_directories(server_dir);
    chmod(server_dir.c_str(), 0755);
    Sshd sshd(server_dir, KeyboardInteractive::No, SftpSubsystem::Yes);
    if (!sshd.running()) {
        std::fprintf(stderr, "sshd did not start\n");
        return 1;
    }
    auto const remote = dir.path() / "remote";
    auto const local = dir.path() / "local";
    fs::create_directories(remote);
    fs::create_directories(local);
    {
        std::mt19937 random(1);
        std::string bytes(4u << 20, '\0');
        for (auto& byte : bytes)
            byte = static_cast<char>(random());
        std::ofstream(remote / "big.bin", std::ios::binary) << bytes;
    }

    FixtureDir data;
    IpcProcess ipc(data.path());
    ipc.call("vault_setup", Json { { "password", "Korrekt-Pferd-Batterie" }, { "remember", false } });
    auto const tenant
        = ipc.call("tenant_save", Json { { "tenant", { { "id", "" }, { "name", "T" } } } })["id"];
    auto const credential = ipc.call("credential_save",
        Json { { "credential",
                   { { "id", "" }, { "tenantId", tenant }, { "name", "C" },
                       { "username", getpwuid(getuid())->pw_name }, { "kind", "key" } } },
            { "secret", sshd.client_key() }, { "passphrase", nullptr } })["id"];
    SlowLink link(sshd.port(), 25ms, 64u << 10);
    auto const connection = ipc.call("connection_save",
        Json { { "connection",
            { { "id", "" }, { "tenantId", tenant }, { "name", "S" }, { "protocol", "sftp" },
                { "host", "127.0.0.1" }, { "port", link.port() }, { "credentialId", credential },
                { "settings", Json::object() } } } })["id"];
    int const opening = ipc.send(
        "sftp_open", Json { { "sessionId", "b:1" }, { "connectionId", connection }, { "login", nullptr } });
    ipc.wait_for([](Json const& line) { return line.value("event", "") == "ssh://hostkey"; }, 60s);
    ipc.call("ssh_hostkey_answer", Json { { "sessionId", "b:1" }, { "accept", true } });
    if (!ipc.reply(opening, 120s).value("ok", false)) {
        std::fprintf(stderr, "the SFTP session did not open\n");
        return 1;
    }

    auto list = [&] {
        auto const start = Clock::now();
        auto const reply = ipc.reply(
            ipc.send("sftp_list", Json { { "sessionId", "b:1" }, { "path", remote.string() } }), 120s);
        if (!reply.value("ok", false))
            std::fprintf(stderr, "listing failed: %s\n", reply.dump().c_str());
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    std::vector<double> idle;
    for (int i = 0; i < listings; ++i)
        idle.push_back(list());

    ipc.call("sftp_transfer",
        Json { { "sessionId", "b:1" }, { "transferId", "bench" }, { "direction", "download" },
            { "items",
                Json::array({ Json { { "src", (remote / "big.bin").string() }, { "dstDir", local.string() },
                    { "name", "big.bin" }, { "isDir", false } } }) },
            { "conflict", "overwrite" } });
    ipc.wait_for(
        [](Json const& line) {
            return line.value("event", "") == "sftp://transfer" && line["payload"].value("bytes", 0u) > 0;
        },
        120s);
    std::vector<double> busy;
    for (int i = 0; i < listings; ++i) {
        busy.push_back(list());
        std::this_thread::sleep_for(2s);
    }
    ipc.call("sftp_transfer_cancel", Json { { "transferId", "bench" } });

    auto const quiet = figures(idle);
    auto const loaded = figures(busy);
    std::printf(
        "25 ms, 64 KiB/s  listing idle   median %6.2f s  slowest %6.2f s\n", quiet.median, quiet.slowest);
    std::printf("25 ms, 64 KiB/s  listing busy   median %6.2f s  slowest %6.2f s  ratio %.2f\n",
        loaded.median, loaded.slowest, loaded.median / quiet.median);
    return 0;
}
