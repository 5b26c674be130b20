/*
 * Sets up a vault and a tenant, then saves connections under that tenant and follows their
 * sessions through the collected IPC lines. State events are found by session id and output by
 * channel number; the two aren't linked here, so callers must pass the pair they opened the
 * session with.
 */
#include "term_harness.h"

#include "fixtures/reply.h"

#include "fixtures/base64.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

TermHarness::TermHarness()
{
    auto const vault
        = ipc.call("vault_setup", Json { { "password", "Korrekt-Pferd-Batterie" }, { "remember", false } });
    EXPECT_TRUE(vault.is_null()) << vault.dump();
    auto const tenant = ipc.call("tenant_save", Json { { "tenant", { { "id", "" }, { "name", "T" } } } });
    m_tenant = text_at(tenant, "/id");
    EXPECT_FALSE(m_tenant.empty()) << tenant.dump();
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
    // An empty id comes back when the reply has none, so the test goes on after the reported
    // failure.
    return saved.value("id", "");
}

Json TermHarness::state(std::string const& session_id, std::size_t from, std::chrono::milliseconds timeout)
{
    return ipc.wait_for(
        [&](Json const& line) {
            return line.value("event", "") == "session://state"
                && member(line, "/payload/sessionId") == session_id;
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
    // The joined output is searched, as a text may be split over several lines. Text that came
    // earlier counts too, so a caller needs one that hasn't appeared yet.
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
    // The reply is dropped, so a failed write shows only in what the test checks next.
    ipc.call("term_write", Json { { "sessionId", session_id }, { "data", data } });
}
