#include "term_harness.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string decode_base64(std::string const& text)
{
    static constexpr std::string_view alphabet
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        auto const value = alphabet.find(c);
        if (value == std::string_view::npos)
            continue;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

} // namespace

TermHarness::TermHarness()
{
    auto const vault
        = ipc.call("vault_setup", Json { { "password", "Korrekt-Pferd-Batterie" }, { "remember", false } });
    EXPECT_TRUE(vault.is_null()) << vault.dump();
    m_tenant = ipc.call("tenant_save", Json { { "tenant", { { "id", "" }, { "name", "T" } } } })["id"];
}

std::string TermHarness::connection(
    std::string const& protocol, std::string const& host, Json port, Json settings)
{
    auto const saved = ipc.call("connection_save",
        Json { { "connection",
            { { "id", "" }, { "tenantId", m_tenant }, { "name", "Gerät" }, { "protocol", protocol },
                { "host", host }, { "port", port }, { "credentialId", nullptr },
                { "settings", settings } } } });
    EXPECT_TRUE(saved.contains("id")) << saved.dump();
    return saved.value("id", "");
}

Json TermHarness::state(std::string const& session_id, std::size_t from, std::chrono::milliseconds timeout)
{
    return ipc.wait_for(
        [&](Json const& line) {
            return line.value("event", "") == "session://state" && line["payload"]["sessionId"] == session_id;
        },
        timeout, from)["payload"];
}

std::string TermHarness::output(int channel) const
{
    std::string text;
    for (auto const& line : ipc.other_lines()) {
        if (line.value("channel", -1) == channel && line.contains("data"))
            text += decode_base64(line["data"].get<std::string>());
    }
    return text;
}

bool TermHarness::wait_output(int channel, std::string const& text, std::chrono::milliseconds timeout)
{
    if (output(channel).find(text) != std::string::npos)
        return true;
    auto const found = ipc.wait_for(
        [&](Json const& line) {
            return line.value("channel", -1) == channel && output(channel).find(text) != std::string::npos;
        },
        timeout);
    return !found.is_null();
}

void TermHarness::write(std::string const& session_id, std::string const& data)
{
    ipc.call("term_write", Json { { "sessionId", session_id }, { "data", data } });
}

Peer::Peer(std::vector<std::string> const& argv, std::string const& ready)
{
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    std::vector<char*> args;
    for (auto const& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
        dup2(err[1], STDERR_FILENO);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(err[1]);
    m_err = err[0];
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m_log.find(ready) == std::string::npos) {
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd entry { m_err, POLLIN, 0 };
        std::array<char, 4096> chunk {};
        ssize_t got = 0;
        if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0
            || (got = read(m_err, chunk.data(), chunk.size())) <= 0) {
            ADD_FAILURE() << argv[0] << " did not start: " << m_log;
            stop();
            return;
        }
        m_log.append(chunk.data(), static_cast<std::size_t>(got));
    }
}

void Peer::stop()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    if (m_err >= 0) {
        close(m_err);
        m_err = -1;
    }
}

Peer::~Peer()
{
    stop();
}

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
