/*
 * Sets up a private OpenSSH server inside a given folder and lets tests watch and disturb it while
 * it runs. The server's constructor works in a fixed order: keys first, then the authorised-keys
 * folder and the empty home, then the configuration, and last the child process that reads all of
 * them. Log queries and signals afterwards go through that child process and its process tree.
 * Later logins can be allowed without a restart, because sshd reads the authorised keys anew for
 * each login.
 */
#include "ssh_harness.h"

#include "fixtures/file_contents.h"
#include "fixtures/free_port.h"
#include "fixtures/process_tree.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

FixtureDir::FixtureDir()
{
    // mkdtemp replaces the X characters in place, so the string must be writable and holds the
    // real folder name afterwards.
    auto pattern = (fs::temp_directory_path() / "vantorel-ssh-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
    // mkdtemp creates the folder with mode 0700, which would keep sessions of other accounts out
    // of the home folder below it.
    chmod(m_path.c_str(), 0755);
}

FixtureDir::~FixtureDir()
{
    // The error_code overload does not throw on a failed removal; an exception leaving a
    // destructor would end the test program.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

Sshd::Sshd(
    fs::path const& dir, KeyboardInteractive keyboard, SftpSubsystem sftp, std::string const& sftp_command)
    : m_dir(dir)
{
    constexpr char const* sshd = "/usr/sbin/sshd";
    // A failure here is only recorded and the constructor returns, leaving the port at 0, so users
    // of the object check running() before they connect.
    if (access(sshd, X_OK) != 0) {
        ADD_FAILURE() << sshd << " is missing: install openssh-server";
        return;
    }
    // sshd refuses to start without its privilege-separation folder.
    std::error_code ignored;
    fs::create_directories("/run/sshd", ignored);
    m_host_key = dir / "host_ed25519";
    // The empty passphrases let sshd and the tests load both private keys without a prompt.
    auto const keys = run_shell("ssh-keygen -q -t ed25519 -N '' -f " + m_host_key.string()
        + " && ssh-keygen -q -t ed25519 -N '' -f " + (dir / "client").string());
    if (!keys) {
        ADD_FAILURE() << "ssh-keygen failed";
        return;
    }
    m_client_key = read_file(dir / "client");
    auto const* user = getpwuid(getuid());
    fs::create_directories(dir / "authorized");
    // The copy is named after the account because AuthorizedKeysFile below ends in %u, which sshd
    // replaces with the name of the user logging in.
    fs::copy_file(dir / "client.pub", dir / "authorized" / user->pw_name);
    chmod((dir / "authorized").c_str(), 0755);
    chmod((dir / "authorized" / user->pw_name).c_str(), 0644);

    fs::create_directories(dir / "home");
    chmod((dir / "home").c_str(), 0755);
    m_port = free_port();
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the subsystem line is appended and sshd reads it.
    std::ofstream(dir / "sshd_config")
        << "Port " << m_port << "\nListenAddress 127.0.0.1\n"
        << "HostKey " << m_host_key.string() << "\n"
        << "PidFile " << (dir / "sshd.pid").string() << "\n"
        << "AuthorizedKeysFile " << (dir / "authorized").string() << "/%u\n"
        << "UsePAM yes\nStrictModes no\nPasswordAuthentication no\n"
        << "KbdInteractiveAuthentication " << (keyboard == KeyboardInteractive::Yes ? "yes" : "no")
        << "\nPermitRootLogin prohibit-password\n"
        << "LogLevel DEBUG\n"
        // Nothing of the account's own start-up runs: its shell (bash reads ~/.bashrc under sshd even
        // for a command) finds an empty home and runs only the forced command.
        << "SetEnv HOME=" << (dir / "home").string() << "\n"
        << "ForceCommand /bin/sh " << VANTOREL_SSHD_SESSION << "\n"
        << "PrintMotd no\nPrintLastLog no\nBanner none\n";
    if (sftp == SftpSubsystem::Yes)
        std::ofstream(dir / "sshd_config", std::ios::app) << "Subsystem sftp " << sftp_command << "\n";
    // sshd's own line "Server listening on …" is the signal that it accepts connections. Its log lines
    // carry no time of their own; each is one write, which the fixture keeps with the moment it was made.
    m_sshd = ChildProcess({ sshd, "-D", "-e", "-f", (dir / "sshd_config").string() },
        ChildProcess::ReadyText {
            "Server listening on", std::chrono::seconds(20), ChildProcess::WriteTimes::Kept });
}

std::size_t Sshd::log_count(std::string_view text) const
{
    // The search moves on by one character after each hit, so overlapping hits count: "aa" is
    // found twice in "aaa".
    std::string const log = m_sshd.log();
    std::size_t count = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++count;
    return count;
}

std::vector<std::chrono::system_clock::time_point> Sshd::log_times(
    std::string_view text, std::chrono::system_clock::time_point since) const
{
    std::vector<std::chrono::system_clock::time_point> times;
    for (auto const& write : m_sshd.writes()) {
        if (write.at < since)
            continue;
        // A write that holds the text twice adds its time twice, so the result has one entry for
        // each hit.
        for (auto at = write.text.find(text); at != std::string::npos; at = write.text.find(text, at + 1))
            times.push_back(write.at);
    }
    return times;
}

void Sshd::signal_connections(int signal) const
{
    for (auto const pid : descendants(m_sshd.pid()))
        kill(pid, signal);
}

std::size_t Sshd::connection_processes() const
{
    return descendants(m_sshd.pid()).size();
}

void Sshd::signal_sftp_servers(int signal) const
{
    for (auto const pid : descendants(m_sshd.pid())) {
        // A process that ended since the list was taken leaves the name empty and is skipped. The
        // kernel cuts this name to 15 characters, which "sftp-server" fits.
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name == "sftp-server")
            kill(pid, signal);
    }
}

void Sshd::authorize(std::string const& public_key) const
{
    // The text is appended as it is, so it must end with a newline for a further key to start on
    // its own line.
    std::ofstream(m_dir / "authorized" / getpwuid(getuid())->pw_name, std::ios::app) << public_key;
}
