#pragma once

#include "fixtures/ipc_process.h"
#include "scripted_peer.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

using Json = nlohmann::ordered_json;

// A harness with an unlocked vault and a project, and the counts of its process once its pool runs.
class HostileHarness : public testing::Test {
protected:
    void SetUp() override;

    std::string connection(std::string const& protocol, std::uint16_t port, Json settings = Json::object(),
        Json credential_id = nullptr);
    // A stored password credential; its id.
    Json password_credential(std::string const& password);
    // The session's next "session://state" payload after the last one taken; null after the timeout.
    Json next_state(
        std::string const& session_id, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Whether an event of the session (state or clipboard) came so far.
    bool any_state(std::string const& session_id, std::string const& state) const;

    void vnc_open(std::string const& session_id, std::string const& connection_id, int channel);
    void term_open(std::string const& command, std::string const& session_id,
        std::string const& connection_id, int channel);
    // Expects the harness's threads, descriptors and sockets to be no more than before the case.
    void expect_counts_back();

    TempDir data;
    IpcProcess ipc { data.path() };
    pid_t pid = -1;
    ProcessCounts baseline;

private:
    std::string m_tenant;
    std::map<std::string, std::size_t> m_state_from;
};

// The server's side of an RFB 3.8 handshake offering `security_types` in that order and announcing
// width x height. None (1) is accepted; VNC authentication (2) is refused after the challenge. True once
// ServerInit is sent.
bool rfb_handshake(int fd, std::uint16_t width, std::uint16_t height, Bytes const& security_types);
// RFB 3.8 with security None, announcing width x height, then `after` as it stands; then reads what
// the client sends until the end.
void serve_rfb(int fd, std::uint16_t width, std::uint16_t height, Bytes const& after);

// Message builders, numbers big-endian as RFB has them.
void put16(Bytes& out, std::uint32_t value);
void put32(Bytes& out, std::uint32_t value);
Bytes rect_header(
    std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height, std::int32_t encoding);
// A FramebufferUpdate with the rectangles (header and data each) given.
Bytes framebuffer_update(std::vector<Bytes> const& rectangles);
Bytes server_cut_text(std::string const& text);
Bytes operator+(Bytes a, Bytes const& b);
