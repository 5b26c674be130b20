/*
 * Derives the address to dial from a connection record.
 */
#include "net/endpoint.h"

#include "text/unicode_text.h"

std::expected<Endpoint, CommandError> connection_endpoint(Connection const& connection, Protocol kind)
{
    std::string host(trim_white_space(connection.host));
    if (host.empty())
        return std::unexpected(CommandError::message("Für diese Verbindung ist kein Host eingetragen."));
    // A later fallback runs only if the earlier ones gave nothing; with no port from any, the
    // endpoint gets 0.
    auto const port = connection.port.or_else([&] { return default_port(connection.protocol); }).or_else([&] {
        return default_port(kind);
    });
    return Endpoint { std::move(host), port.value_or(0) };
}
