#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/types.h>
#include <vector>

// A running vantorel-ipc with its own data folder. Replies are matched by id, so the order in which
// they arrive does not matter; events and channel lines are kept apart.
class IpcProcess {
public:
    // Starts the harness with VANTOREL_DATA_DIR set to data_dir (as it stands, also when empty), in
    // working_dir when one is given, writing its standard error to stderr_file when one is given.
    explicit IpcProcess(std::filesystem::path data_dir, std::filesystem::path working_dir = {},
        std::filesystem::path stderr_file = {});
    IpcProcess(IpcProcess const&) = delete;
    IpcProcess& operator=(IpcProcess const&) = delete;
    ~IpcProcess();

    // Sends {"id":N,"cmd":…,"args":…} with args as raw JSON text (so tests can send what nlohmann
    // would not write, such as a key given twice) and returns N.
    int send_raw(std::string const& cmd, std::string const& args_json);
    // Sends one line as it stands; the newline is added.
    void send_line(std::string line);
    int send(std::string const& cmd, nlohmann::ordered_json const& args = nlohmann::ordered_json::object());

    // The reply line of request id; fails the test when none arrives in time.
    nlohmann::ordered_json reply(int id, std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // send + reply; the reply's value when ok is true, else the error.
    nlohmann::ordered_json call(
        std::string const& cmd, nlohmann::ordered_json const& args = nlohmann::ordered_json::object());
    nlohmann::ordered_json call_raw(std::string const& cmd, std::string const& args_json);

    // Closes standard input and waits for the exit; the exit status (or -1 on a signal).
    int finish(std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // Every line after the replies: events, channel messages, in arrival order.
    std::vector<nlohmann::ordered_json> const& other_lines() const { return m_other; }

private:
    bool read_line(std::chrono::steady_clock::time_point deadline);

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    int m_next_id = 1;
    std::string m_buffer;
    std::map<int, nlohmann::ordered_json> m_replies;
    std::vector<nlohmann::ordered_json> m_other;
};

// A fresh temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;
    ~TempDir();
    std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};
