#pragma once

#include "fixtures/child_process.h"
#include "fixtures/free_port.h"
#include "fixtures/ipc_process.h"

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/types.h>
#include <vector>

using Json = nlohmann::ordered_json;

// A harness with a fresh data folder, an unlocked vault and one project.
class TermHarness {
public:
    TermHarness();

    // Saves a connection and returns its id.
    std::string connection(
        std::string const& protocol, std::string const& host, Json port, Json settings = Json::object());

    // The first "session://state" of the session after line index `from`; null after the timeout.
    Json state(std::string const& session_id, std::size_t from = 0,
        std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Everything the channel carried so far.
    std::string output(int channel) const;
    // Waits until the channel's output holds the text.
    bool wait_output(
        int channel, std::string const& text, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    void write(std::string const& session_id, std::string const& data);

    TempDir data;
    IpcProcess ipc { data.path() };

private:
    std::string m_tenant;
};
