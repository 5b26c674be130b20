#pragma once

#include "ssh_harness.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

// What the SFTP benchmarks share: an sshd of their own, a harness holding a vault with the sshd's
// client key as a credential, SFTP sessions through any port that leads to the sshd (its own or an
// emulated link's), and OpenSSH's sftp on the same key, cipher and port as the reference.
class SftpBench {
public:
    using Clock = std::chrono::steady_clock;

    // Starts sshd and the harness and stores the credential; false when either did not start.
    bool start();
    // Opens a new session through `port` and makes it the current one; false when it did not open.
    bool open(std::uint16_t port);
    void close();
    std::string const& session_id() const { return m_session_id; }

    // Starts a transfer of one item on the current session: its id and the first line to look at for
    // its events.
    struct Started {
        std::string id;
        std::size_t from;
    };
    Started begin_transfer(std::string const& direction, std::filesystem::path const& src,
        std::filesystem::path const& dst_dir, bool is_dir);
    // The transfer's last event ("done", "error" or "cancelled"), or null when none came in time.
    Json wait_for_end(Started const& transfer, std::chrono::seconds timeout);
    bool has_ended(Started const& transfer) const;
    // Our time for a whole transfer, reported on stderr when it did not end "done".
    double ours(std::string const& direction, std::filesystem::path const& src,
        std::filesystem::path const& dst_dir, bool is_dir, std::chrono::seconds timeout);

    // sftp's time for a batch of commands through `port`, its connection set-up included.
    double sftp_batch(std::uint16_t port, std::string const& commands);
    // The same without the set-up: a batch that only connects is timed too and taken off.
    double theirs(std::uint16_t port, std::string const& commands);

    FixtureDir dir;
    std::filesystem::path server_dir = dir.path() / "sshd";
    std::unique_ptr<Sshd> sshd;
    std::unique_ptr<IpcProcess> ipc;

private:
    FixtureDir m_data;
    Json m_tenant;
    Json m_credential;
    int m_sessions = 0;
    int m_transfers = 0;
    std::string m_session_id;
};

double seconds_since(SftpBench::Clock::time_point start);
