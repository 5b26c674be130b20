/*
 * Drives the same SFTP work through two clients, the harness over its message channel and
 * OpenSSH's sftp as a shell command, and measures each in seconds. A bench must be started before
 * a session is opened, and a session opened before a transfer begins, because each step uses ids
 * the former one stored. Events arrive in one growing list of lines, so callers note its length
 * before a request and search from there. Failures of a timed run are reported on stderr, yet its
 * time is still returned.
 */
#include "sftp_bench.h"

#include <cstdio>
#include <fmt/format.h>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// One cipher and no compression on both sides, so that the transfers compare the clients alone.
constexpr char const* cipher = "chacha20-poly1305@openssh.com";

// The account that runs the benchmark logs in to the sshd, both in our stored credential and on
// sftp's command line.
std::string user_name()
{
    return getpwuid(getuid())->pw_name;
}

// The same event also reports progress, so only the three final states count, and the id keeps
// another transfer's end from matching.
bool is_end_of(Json const& line, std::string const& transfer_id)
{
    if (line.value("event", "") != "sftp://transfer" || line["payload"]["transferId"] != transfer_id)
        return false;
    auto const state = line["payload"].value("state", "");
    return state == "done" || state == "error" || state == "cancelled";
}

} // namespace

double seconds_since(SftpBench::Clock::time_point start)
{
    return std::chrono::duration<double>(SftpBench::Clock::now() - start).count();
}

bool SftpBench::start()
{
    fs::create_directories(server_dir);
    chmod(server_dir.c_str(), 0755);
    sshd = std::make_unique<Sshd>(server_dir, KeyboardInteractive::No, SftpSubsystem::Yes);
    if (!sshd->running())
        return false;
    // OpenSSH refuses a private key file that others can read, and sftp_batch passes this one with
    // -i.
    chmod((server_dir / "client").c_str(), 0600);
    ipc = std::make_unique<IpcProcess>(m_data.path());
    // The vault comes first, then the tenant, whose id the credential needs.
    ipc->call("vault_setup", Json { { "password", "Korrekt-Pferd-Batterie" }, { "remember", false } });
    m_tenant = ipc->call("tenant_save", Json { { "tenant", { { "id", "" }, { "name", "T" } } } })["id"];
    m_credential = ipc->call("credential_save",
        Json { { "credential",
                   { { "id", "" }, { "tenantId", m_tenant }, { "name", "C" }, { "username", user_name() },
                       { "kind", "key" } } },
            { "secret", sshd->client_key() }, { "passphrase", nullptr } })["id"];
    // A string id is the sign that the credential was saved.
    return m_credential.is_string();
}

bool SftpBench::open(std::uint16_t port)
{
    auto const connection = ipc->call("connection_save",
        Json { { "connection",
            { { "id", "" }, { "tenantId", m_tenant }, { "name", "S" }, { "protocol", "sftp" },
                { "host", "127.0.0.1" }, { "port", port }, { "credentialId", m_credential },
                { "settings", Json::object() } } } })["id"];
    m_session_id = fmt::format("b:{}", ++m_sessions);
    // Marked before the request is sent, so this session's host key event cannot be missed and an
    // earlier session's cannot match.
    auto const from = ipc->other_lines().size();
    // Sent without waiting for the reply: the host key question has to be answered in between, and
    // the reply is collected only at the end.
    int const id = ipc->send("sftp_open",
        Json { { "sessionId", m_session_id }, { "connectionId", connection }, { "login", nullptr } });
    ipc->wait_for([](Json const& line) { return line.value("event", "") == "ssh://hostkey"; }, 60s, from);
    ipc->call("ssh_hostkey_answer", Json { { "sessionId", m_session_id }, { "accept", true } });
    return ipc->reply(id, 120s).value("ok", false);
}

void SftpBench::close()
{
    ipc->call("sftp_close", Json { { "sessionId", m_session_id } });
}

SftpBench::Started SftpBench::begin_transfer(
    std::string const& direction, fs::path const& src, fs::path const& dst_dir, bool is_dir)
{
    // The line count is taken before the call, so even a transfer that ends while the call is
    // still running has its last event at or after `from`.
    Started transfer { fmt::format("bench-{}", ++m_transfers), ipc->other_lines().size() };
    ipc->call("sftp_transfer",
        Json { { "sessionId", m_session_id }, { "transferId", transfer.id }, { "direction", direction },
            { "items",
                Json::array({ Json { { "src", src.string() }, { "dstDir", dst_dir.string() },
                    { "name", src.filename().string() }, { "isDir", is_dir } } }) },
            { "conflict", "overwrite" } });
    return transfer;
}

Json SftpBench::wait_for_end(Started const& transfer, std::chrono::seconds timeout)
{
    return ipc->wait_for(
        [&](Json const& line) { return is_end_of(line, transfer.id); }, timeout, transfer.from);
}

// Looks only through the lines already received and does not wait, so it can be polled between
// other requests.
bool SftpBench::has_ended(Started const& transfer) const
{
    auto const& lines = ipc->other_lines();
    for (auto i = transfer.from; i < lines.size(); ++i) {
        if (is_end_of(lines[i], transfer.id))
            return true;
    }
    return false;
}

double SftpBench::ours(std::string const& direction, fs::path const& src, fs::path const& dst_dir,
    bool is_dir, std::chrono::seconds timeout)
{
    auto const start = Clock::now();
    // The time runs from before the request until the final event is seen, so it includes the
    // messages to and from the harness.
    auto const end = wait_for_end(begin_transfer(direction, src, dst_dir, is_dir), timeout);
    double const taken = seconds_since(start);
    if (end.is_null() || end["payload"]["state"] != "done")
        std::fprintf(stderr, "transfer failed: %s\n", end.dump().c_str());
    return taken;
}

double SftpBench::sftp_batch(std::uint16_t port, std::string const& commands)
{
    auto const batch = dir.path() / "batch";
    // The temporary stream closes at the end of this statement, so the commands are in the file
    // before sftp reads it. Each call overwrites the last batch.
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

// Connects twice, first for a batch that does next to nothing. If that takes 0.3 s and the real
// batch 2.3 s, the answer is 2.0 s.
double SftpBench::theirs(std::uint16_t port, std::string const& commands)
{
    double const connect_only = sftp_batch(port, "pwd\n");
    return sftp_batch(port, commands) - connect_only;
}
