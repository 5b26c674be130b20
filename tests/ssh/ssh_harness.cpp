#include "ssh_harness.h"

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
    auto pattern = (fs::temp_directory_path() / "vantorel-ssh-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
    chmod(m_path.c_str(), 0755);
}

FixtureDir::~FixtureDir()
{
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

std::optional<std::string> run_shell(std::string const& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string out;
    std::array<char, 4096> chunk {};
    while (auto const n = fread(chunk.data(), 1, chunk.size(), pipe))
        out.append(chunk.data(), n);
    if (pclose(pipe) != 0)
        return std::nullopt;
    return out;
}

namespace {

std::uint16_t free_port()
{
    int const fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

std::string read_file(fs::path const& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

Sshd::Sshd(
    fs::path const& dir, KeyboardInteractive keyboard, SftpSubsystem sftp, std::string const& sftp_command)
    : m_dir(dir)
{
    constexpr char const* sshd = "/usr/sbin/sshd";
    if (access(sshd, X_OK) != 0) {
        ADD_FAILURE() << sshd << " is missing: install openssh-server";
        return;
    }
    // sshd refuses to start without its privilege-separation folder.
    std::error_code ignored;
    fs::create_directories("/run/sshd", ignored);
    m_host_key = dir / "host_ed25519";
    auto const keys = run_shell("ssh-keygen -q -t ed25519 -N '' -f " + m_host_key.string()
        + " && ssh-keygen -q -t ed25519 -N '' -f " + (dir / "client").string());
    if (!keys) {
        ADD_FAILURE() << "ssh-keygen failed";
        return;
    }
    m_client_key = read_file(dir / "client");
    auto const* user = getpwuid(getuid());
    fs::create_directories(dir / "authorized");
    fs::copy_file(dir / "client.pub", dir / "authorized" / user->pw_name);
    chmod((dir / "authorized").c_str(), 0755);
    chmod((dir / "authorized" / user->pw_name).c_str(), 0644);

    m_port = free_port();
    std::ofstream(dir / "sshd_config")
        << "Port " << m_port << "\nListenAddress 127.0.0.1\n"
        << "HostKey " << m_host_key.string() << "\n"
        << "PidFile " << (dir / "sshd.pid").string() << "\n"
        << "AuthorizedKeysFile " << (dir / "authorized").string() << "/%u\n"
        << "UsePAM yes\nStrictModes no\nPasswordAuthentication no\n"
        << "KbdInteractiveAuthentication " << (keyboard == KeyboardInteractive::Yes ? "yes" : "no")
        << "\nPermitRootLogin prohibit-password\n"
        << "LogLevel DEBUG\n";
    if (sftp == SftpSubsystem::Yes)
        std::ofstream(dir / "sshd_config", std::ios::app) << "Subsystem sftp " << sftp_command << "\n";
    auto const config = (dir / "sshd_config").string();
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    m_pid = fork();
    if (m_pid == 0) {
        dup2(err[1], STDERR_FILENO);
        execl(sshd, sshd, "-D", "-e", "-f", config.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(err[1]);
    // sshd's own line "Server listening on …" is the signal that it accepts connections; a thread keeps
    // reading its log so that sshd never blocks on it.
    auto ready = std::make_shared<std::promise<bool>>();
    std::thread([fd = err[0], ready, log = m_log] {
        bool told = false;
        std::array<char, 4096> chunk {};
        while (true) {
            auto const n = read(fd, chunk.data(), chunk.size());
            if (n <= 0)
                break;
            std::lock_guard lock(log->mutex);
            log->text.append(chunk.data(), static_cast<std::size_t>(n));
            if (!told && log->text.find("Server listening on") != std::string::npos) {
                told = true;
                ready->set_value(true);
            }
        }
        close(fd);
        if (!told) {
            std::lock_guard lock(log->mutex);
            std::fputs(log->text.c_str(), stderr);
            ready->set_value(false);
        }
    }).detach();
    auto started = ready->get_future();
    if (started.wait_for(std::chrono::seconds(20)) != std::future_status::ready || !started.get()) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        ADD_FAILURE() << "sshd did not start (its log stands above)";
    }
}

std::size_t Sshd::log_count(std::string_view text) const
{
    std::lock_guard lock(m_log->mutex);
    std::size_t count = 0;
    for (auto at = m_log->text.find(text); at != std::string::npos; at = m_log->text.find(text, at + 1))
        ++count;
    return count;
}

Sshd::~Sshd()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

namespace {

// The ids of every descendant of pid, read from /proc.
std::vector<pid_t> descendants(pid_t pid)
{
    std::vector<std::pair<pid_t, pid_t>> parents;
    for (auto const& entry : fs::directory_iterator("/proc")) {
        auto const name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        auto const close_paren = text.rfind(')');
        if (close_paren == std::string::npos)
            continue;
        std::istringstream rest(text.substr(close_paren + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        parents.emplace_back(std::stoi(name), parent);
    }
    std::vector<pid_t> found { pid };
    for (std::size_t i = 0; i < found.size(); ++i) {
        for (auto const& [child, parent] : parents) {
            if (parent == found[i])
                found.push_back(child);
        }
    }
    found.erase(found.begin());
    return found;
}

} // namespace

void Sshd::signal_connections(int signal) const
{
    for (auto const pid : descendants(m_pid))
        kill(pid, signal);
}

std::size_t Sshd::connection_processes() const
{
    return descendants(m_pid).size();
}

void Sshd::signal_sftp_servers(int signal) const
{
    for (auto const pid : descendants(m_pid)) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name == "sftp-server")
            kill(pid, signal);
    }
}

void Sshd::authorize(std::string const& public_key) const
{
    std::ofstream(m_dir / "authorized" / getpwuid(getuid())->pw_name, std::ios::app) << public_key;
}
