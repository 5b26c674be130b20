#pragma once

#include "rdp/freerdp_control.h"

#include "fixtures/child_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// A port that was free a moment ago on 127.0.0.1.
int free_port();
bool port_open(int port);

// A child process, ended (SIGTERM, then SIGKILL after 5 seconds) with everything it started when the
// handle goes; its standard error goes nowhere.
class Child {
public:
    Child() = default;
    // Starts the program with extra environment entries; its standard output goes to a pipe when
    // `capture` is set.
    static Child start(
        std::vector<std::string> args, std::vector<std::string> env = {}, bool capture = false);
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    ~Child();

    bool running() const { return m_process.running(); }
    // True once the child has ended (it is reaped then).
    bool finished();
    pid_t pid() const { return m_process.pid(); }
    // What the child wrote since the last call, without waiting.
    std::string read_output();
    // Reads one line ending in a line feed within the deadline; none when none came.
    std::optional<std::string> read_line(int timeout_ms);
    void kill_now();
    void stop();

private:
    ChildProcess m_process;
    int m_out = -1;
    std::string m_pending;
};

// An Xvfb of its own, on the first free display.
class Display {
public:
    Display(int width, int height);
    ~Display() = default;

    bool ready() const { return !name.empty(); }
    std::string env() const { return "DISPLAY=" + name; }

    std::string name;

private:
    Child m_server;
};

// FreeRDP's shadow server sharing a display, on loopback, with a configuration folder of its own
// (so a new folder makes a new certificate). With a user and password it wants NLA against them;
// checking the log-on after connecting, it takes TLS alone and checks the log-on against the system's
// accounts once the connection stands.
class ShadowServer {
public:
    struct Options {
        int port = 0; // 0: a free one
        std::string user;
        std::string password;
        bool check_log_on_after_connecting = false;
    };
    ShadowServer(Display const& display, std::filesystem::path const& config, Options options);
    ShadowServer(Display const& display, std::filesystem::path const& config)
        : ShadowServer(display, config, Options {})
    {
    }

    void kill_now() { m_server.kill_now(); }

    int port = 0;
    bool ready = false;

private:
    Child m_server;
};

// The control on a window of its own, with its events recorded, on a temporary configuration folder.
// Whether two 0xRRGGBB colours differ by at most a few steps in each channel, as scaling leaves them.
bool near_colour(std::uint32_t a, std::uint32_t b);

class FreeRdpControlTest : public testing::Test {
protected:
    using Event = std::pair<std::int32_t, std::optional<std::int32_t>>;

    void SetUp() override;
    void TearDown() override;

    // A fresh control in the same window and folder (the old one is disconnected and released).
    void make_control();
    void configure(int port, bool nla, int reconnect_attempts = 1);
    void log_on(std::string const& user, std::string const& password);

    // Runs the main loop until the predicate holds or 30 seconds pass.
    bool run_until(std::function<bool()> done, int seconds = 30);
    bool has_event(std::int32_t dispid) const;
    // The certificate question, when one is shown.
    GtkDialog* question() const;
    std::string question_text() const;
    // Answers the certificate question, when one comes, and waits for the connected or ended event.
    bool connect_accepting();

    // The control's widget and its picture as drawn at the widget's size.
    GtkWidget* widget() const;
    // Pixel (x, y) of the drawn widget as 0xRRGGBB, none before the widget has a size.
    std::optional<std::uint32_t> drawn_pixel(int x, int y) const;
    // Runs the main loop until pixel (x, y) is drawn within a few steps of 0xRRGGBB `colour`.
    bool draws_colour(int x, int y, std::uint32_t colour);

    std::filesystem::path dir;
    std::shared_ptr<RdpControl> control;
    std::vector<Event> events;
    GtkWidget* window = nullptr;
    GtkWidget* overlay = nullptr;

private:
    std::shared_ptr<bool> m_alive;
};
