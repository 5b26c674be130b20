/*
 * Checks how a stored connection turns into the host and port to dial. The host is trimmed, an
 * explicit port wins over the defaults, and a host with nothing left after trimming is refused
 * with a message.
 */
#include "net/endpoint.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

namespace {

using row_label::PrintTo;

struct EndpointCase {
    char const* label;
    Protocol protocol;
    std::string host;
    std::optional<std::uint16_t> port;
    // What the endpoint is dialled for, which may differ from the connection's own protocol, as
    // when an RDP entry serves as the jump host of an SSH session.
    Protocol kind;
    std::string dialled_host;
    std::uint16_t dialled_port;
};

class ConnectionEndpoint : public testing::TestWithParam<EndpointCase> { };

// A jump host is dialled with its own protocol's port, so an RDP connection named as one is not
// reached on 22; only a protocol without a port falls back to the session kind's.
TEST_P(ConnectionEndpoint, TrimsTheHostAndDefaultsThePort)
{
    auto const& param = GetParam();
    Connection connection;
    connection.protocol = param.protocol;
    connection.host = param.host;
    connection.port = param.port;
    auto const endpoint = connection_endpoint(connection, param.kind);
    // Stops the test here on a refusal, since the lines below read the endpoint.
    ASSERT_TRUE(endpoint) << command_error_text(endpoint.error());
    EXPECT_EQ(endpoint->host, param.dialled_host);
    EXPECT_EQ(endpoint->port, param.dialled_port);
}

// RDP dialled for SSH keeps 3389, while Web and Serial have no port of their own and take 22 from
// SSH and 5900 from VNC. Trimming goes beyond ASCII: the no-break space and the ideographic space
// are removed too.
INSTANTIATE_TEST_SUITE_P(All, ConnectionEndpoint,
    testing::Values(EndpointCase { "own_port", Protocol::Ssh, "h", 2222, Protocol::Ssh, "h", 2222 },
        EndpointCase {
            "ssh_default", Protocol::Sftp, " \th.example\r\n", std::nullopt, Protocol::Ssh, "h.example", 22 },
        EndpointCase {
            "wide_spaces", Protocol::Vnc, "\u00a0h\u3000", std::nullopt, Protocol::Vnc, "h", 5900 },
        EndpointCase { "telnet_default", Protocol::Telnet, "h", std::nullopt, Protocol::Telnet, "h", 23 },
        EndpointCase { "rdp_default", Protocol::Rdp, "h", std::nullopt, Protocol::Rdp, "h", 3389 },
        EndpointCase { "rdp_jump_host", Protocol::Rdp, "h", std::nullopt, Protocol::Ssh, "h", 3389 },
        EndpointCase { "web_jump_host", Protocol::Web, "h", std::nullopt, Protocol::Ssh, "h", 22 },
        EndpointCase { "serial_as_vnc", Protocol::Serial, "h", std::nullopt, Protocol::Vnc, "h", 5900 }),
    [](auto const& info) { return std::string(info.param.label); });

// The port is set, so the host alone can cause the refusal; a lone no-break space counts as blank
// just like the empty string.
TEST(ConnectionEndpoint, BlankHostIsRefused)
{
    for (std::string host : { "", " \t\r\n", "\u00a0" }) {
        Connection connection;
        connection.host = host;
        connection.port = 22;
        auto const endpoint = connection_endpoint(connection, Protocol::Ssh);
        ASSERT_FALSE(endpoint) << host;
        EXPECT_EQ(command_error_text(endpoint.error()), "Für diese Verbindung ist kein Host eingetragen.");
    }
}

} // namespace
