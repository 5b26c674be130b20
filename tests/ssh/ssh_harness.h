#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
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

// Runs a command line through /bin/sh; its standard output, or nothing when it fails.
std::optional<std::string> run_shell(std::string const& command);

// vantorel-ipc on a data folder of its own; every line it writes is kept.
class Harness {
public:
    explicit Harness(std::filesystem::path const& data_dir);
    Harness(Harness const&) = delete;
    Harness& operator=(Harness const&) = delete;
    ~Harness();

    int send(std::string const& cmd, Json const& args);
    // The reply's value, or the error when ok is false; a missing reply fails the test.
    Json call(std::string const& cmd, Json const& args = Json::object());
    // The first line (from the start, or after `from`) that matches; null after the timeout.
    Json wait_for(std::function<bool(Json const&)> const& match,
        std::chrono::milliseconds timeout = std::chrono::seconds(30), std::size_t from = 0);
    std::vector<Json> const& lines() const { return m_lines; }

private:
    bool read_more(std::chrono::steady_clock::time_point deadline);

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    int m_next_id = 1;
    std::string m_buffer;
    std::vector<Json> m_lines;
};

enum class KeyboardInteractive { No, Yes };

// An OpenSSH server on 127.0.0.1 with host keys of its own, letting the current user in by key, and
// with KeyboardInteractive::Yes any local user by password through PAM's keyboard-interactive login.
class Sshd {
public:
    // Fails the calling test when sshd cannot start.
    explicit Sshd(std::filesystem::path const& dir, KeyboardInteractive keyboard = KeyboardInteractive::No);
    Sshd(Sshd const&) = delete;
    Sshd& operator=(Sshd const&) = delete;
    ~Sshd();

    std::uint16_t port() const { return m_port; }
    // Lets the current user in with one more public key (a line of an authorized_keys file).
    void authorize(std::string const& public_key) const;
    // Sends the signal to every process this sshd started for its connections (not to sshd itself).
    void signal_connections(int signal) const;
    bool running() const { return m_pid > 0; }
    std::filesystem::path const& host_key() const { return m_host_key; }
    // The client's private key (unencrypted OpenSSH format) whose public half is authorised.
    std::string const& client_key() const { return m_client_key; }

private:
    std::filesystem::path m_dir;
    std::filesystem::path m_host_key;
    std::string m_client_key;
    std::uint16_t m_port = 0;
    pid_t m_pid = -1;
};
