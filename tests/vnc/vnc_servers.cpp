/*
 * Starts X and VNC servers for the tests and returns once they answer or have failed. start_x runs
 * an X server and learns its display name through a pipe. X11vnc starts Xvfb that way and then a
 * second process that serves it, while Xvnc is X server and VNC server in one. Both constructors
 * set m_port as their last step, so after any early return the port is 0, running() is false and a
 * test failure has been recorded.
 */
#include "vnc_servers.h"

#include "fixtures/run_shell.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The shell applies the assignment to the first command alone: ":5" and "a | b" become "DISPLAY=:5
// a | b", where b does not get it.
std::optional<std::string> run_on(std::string const& display, std::string const& command)
{
    return run_shell("DISPLAY=" + display + " " + command);
}

bool wait_for_listener(std::uint16_t port, std::chrono::seconds timeout)
{
    auto const deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        // Each try takes a new socket, because the state of one whose connect failed is
        // unspecified.
        int const fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        bool const connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (connected)
            return true;
        // Nothing to wait on but the listener itself: ask again shortly.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void XDisplay::start_x(std::vector<std::string> argv, fs::path const& log)
{
    int pipe_fds[2];
    // Close-on-exec keeps both ends out of other children; the write end is named to ChildProcess
    // below so that the X server gets it.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    argv.push_back("-displayfd");
    argv.push_back(std::to_string(pipe_fds[1]));
    m_x = ChildProcess(argv, ChildProcess::LogFile { log, {}, pipe_fds[1] });
    // With the parent's copy closed, read returns 0 as soon as the X server dies. Otherwise a
    // crash at start would cost the full 30 seconds.
    close(pipe_fds[1]);
    std::string number;
    pollfd entry { pipe_fds[0], POLLIN, 0 };
    auto const deadline = Clock::now() + std::chrono::seconds(30);
    // The number may come in pieces; it is complete once its newline is there.
    while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
        // Each poll gets what remains of the 30 seconds, so several pieces don't extend the total.
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            break;
        char chunk[32];
        auto const n = read(pipe_fds[0], chunk, sizeof chunk);
        if (n <= 0)
            break;
        number.append(chunk, static_cast<std::size_t>(n));
    }
    close(pipe_fds[0]);
    if (number.find('\n') == std::string::npos) {
        ADD_FAILURE() << argv[0] << " did not start; see " << log;
        return;
    }
    // "5\n" on the pipe becomes ":5".
    m_name = ":" + number.substr(0, number.find('\n'));
}

X11vnc::X11vnc(fs::path const& dir, std::string const& password, bool view_only)
{
    start_x({ "Xvfb", "-screen", "0", "1024x768x24", "-nolisten", "tcp" }, dir / "xvfb.log");
    // start_x returns nothing and has already recorded the failure; an empty name is how it shows
    // here.
    if (m_name.empty())
        return;
    auto const port = free_port();
    std::vector<std::string> argv { "x11vnc", "-display", m_name, "-rfbport", std::to_string(port), "-listen",
        "127.0.0.1", "-nocursor", "-forever", "-shared", "-noxdamage", "-quiet" };
    if (password.empty()) {
        argv.push_back("-nopw");
    } else {
        argv.push_back("-passwd");
        argv.push_back(password);
    }
    if (view_only)
        argv.push_back("-viewonly");
    m_server = ChildProcess(argv, ChildProcess::LogFile { dir / "x11vnc.log", m_name });
    if (!wait_for_listener(port, std::chrono::seconds(30))) {
        ADD_FAILURE() << "x11vnc did not listen; see " << dir / "x11vnc.log";
        return;
    }
    // Set last, because running() takes a port other than 0 as proof that the server listens.
    m_port = port;
}

Xvnc::Xvnc(fs::path const& dir, std::string const& security_types, std::string const& password)
{
    auto const port = free_port();
    std::vector<std::string> argv { "Xvnc", "-geometry", "1024x768", "-depth", "24", "-rfbport",
        std::to_string(port), "-interface", "127.0.0.1", "-SecurityTypes", security_types, "-nolisten", "tcp",
        "-AlwaysShared", "-desktop", "test" };
    if (!password.empty()) {
        auto const file = dir / "passwd";
        // x11vnc stores the obfuscated form that Xvnc reads.
        if (!run_on("", "x11vnc -storepasswd '" + password + "' " + file.string() + " >/dev/null 2>&1")) {
            ADD_FAILURE() << "x11vnc -storepasswd failed";
            return;
        }
        argv.push_back("-PasswordFile");
        argv.push_back(file.string());
    }
    // Xvnc is itself the X server, so the VNC options go through start_x, which adds the display
    // pipe to them.
    start_x(argv, dir / "xvnc.log");
    if (m_name.empty())
        return;
    // The display number says that X clients are accepted; the VNC port is checked separately.
    if (!wait_for_listener(port, std::chrono::seconds(30))) {
        ADD_FAILURE() << "Xvnc did not listen; see " << dir / "xvnc.log";
        return;
    }
    m_port = port;
}
