#pragma once

#include "fixtures/child_process.h"
#include "fixtures/free_port.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// Runs a command line through /bin/sh with DISPLAY set; its standard output, or none when it fails.
std::optional<std::string> run_on(std::string const& display, std::string const& command);

// The X server's display (":N") that Xvfb or Xvnc wrote to its -displayfd pipe, once it accepts clients.
class XDisplay {
public:
    std::string const& name() const { return m_name; }

protected:
    // Starts argv with "-displayfd <fd>" added and waits for the number; fails the test otherwise.
    void start_x(std::vector<std::string> argv, std::filesystem::path const& log);
    std::string m_name;
    ChildProcess m_x;
};

// Xvfb with x11vnc serving it on 127.0.0.1 at a free port.
class X11vnc : public XDisplay {
public:
    // An empty password: no authentication. view_only: the server takes no input.
    X11vnc(std::filesystem::path const& dir, std::string const& password = {}, bool view_only = false);
    std::uint16_t port() const { return m_port; }
    bool running() const { return m_port != 0; }

private:
    ChildProcess m_server;
    std::uint16_t m_port = 0;
};

// TigerVNC's Xvnc (its own X server) on 127.0.0.1 at a free port, 1024 x 768 x 24.
class Xvnc : public XDisplay {
public:
    Xvnc(std::filesystem::path const& dir, std::string const& security_types,
        std::string const& password = {});
    std::uint16_t port() const { return m_port; }
    bool running() const { return m_port != 0; }

private:
    std::uint16_t m_port = 0;
};

// Waits until 127.0.0.1:port accepts a connection (closed at once).
bool wait_for_listener(std::uint16_t port, std::chrono::seconds timeout);
