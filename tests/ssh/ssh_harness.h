#pragma once

#include "fixtures/child_process.h"
#include "fixtures/ipc_process.h"
#include "fixtures/run_shell.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

using Json = nlohmann::ordered_json;

// A folder of its own, removed with the object; traversable by every user, as sshd needs.
class FixtureDir {
public:
    FixtureDir();
    FixtureDir(FixtureDir const&) = delete;
    FixtureDir& operator=(FixtureDir const&) = delete;
    ~FixtureDir();
    std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

enum class KeyboardInteractive { No, Yes };
// Whether sshd offers the "sftp" subsystem, run as OpenSSH's own sftp-server process.
enum class SftpSubsystem { No, Yes };

// An OpenSSH server on 127.0.0.1 with host keys of its own, letting the current user in by key, and
// with KeyboardInteractive::Yes any local user by password through PAM's keyboard-interactive login.
// Every session runs a plain shell with HOME at an empty folder, so no start-up file of the account
// (nor a login shell's) runs; the subsystem's program is run by that sh too.
class Sshd {
public:
    // Fails the calling test when sshd cannot start.
    // sftp_command: the program sshd runs as the "sftp" subsystem.
    explicit Sshd(std::filesystem::path const& dir, KeyboardInteractive keyboard = KeyboardInteractive::No,
        SftpSubsystem sftp = SftpSubsystem::No,
        std::string const& sftp_command = "/usr/lib/openssh/sftp-server");
    Sshd(Sshd const&) = delete;
    Sshd& operator=(Sshd const&) = delete;

    std::uint16_t port() const { return m_port; }
    // Lets the current user in with one more public key (a line of an authorized_keys file).
    void authorize(std::string const& public_key) const;
    // Sends the signal to every process this sshd started for its connections (not to sshd itself).
    void signal_connections(int signal) const;
    // How many processes this sshd runs for its connections now.
    std::size_t connection_processes() const;
    // Sends the signal to the sftp-server processes of the connections only.
    void signal_sftp_servers(int signal) const;
    bool running() const { return m_sshd.running(); }
    std::filesystem::path const& host_key() const { return m_host_key; }
    // The client's private key (unencrypted OpenSSH format) whose public half is authorised.
    std::string const& client_key() const { return m_client_key; }
    // How often sshd's log so far holds the text (it logs at level DEBUG).
    std::size_t log_count(std::string_view text) const;
    // When sshd logged each line holding the text, from since on, in the order logged.
    std::vector<std::chrono::system_clock::time_point> log_times(
        std::string_view text, std::chrono::system_clock::time_point since) const;

private:
    std::filesystem::path m_dir;
    std::filesystem::path m_host_key;
    std::string m_client_key;
    std::uint16_t m_port = 0;
    ChildProcess m_sshd;
};
