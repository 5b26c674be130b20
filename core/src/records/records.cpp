/*
 * Converts the record enums to their JSON names and back, and supplies default ports. Both
 * directions use the name arrays of the header, where a name's position equals its enumerator's
 * value, so the two must be changed together.
 */
#include "records/records.h"

#include <algorithm>
#include <cstddef>

namespace {

// The match is exact: "vnc" is found at index 3 and gives Protocol::Vnc, while "VNC" gives none.
template <typename Enum, std::size_t N>
std::optional<Enum> enum_from_name(std::array<std::string_view, N> const& names, std::string_view name)
{
    auto const found = std::ranges::find(names, name);
    if (found == names.end())
        return std::nullopt;
    return static_cast<Enum>(found - names.begin());
}

} // namespace

std::string_view protocol_name(Protocol protocol)
{
    // The index is not checked, so the value must be one of the declared enumerators; a number
    // cast from elsewhere could read past the array.
    return protocol_names[static_cast<std::size_t>(protocol)];
}

std::optional<Protocol> protocol_from_name(std::string_view name)
{
    return enum_from_name<Protocol>(protocol_names, name);
}

std::optional<std::uint16_t> default_port(Protocol protocol)
{
    switch (protocol) {
    case Protocol::Ssh:
    case Protocol::Sftp:
        return 22;
    case Protocol::Rdp:
        return 3389;
    case Protocol::Vnc:
        return 5900;
    case Protocol::Telnet:
        return 23;
    case Protocol::Serial:
    case Protocol::Web:
        break;
    }
    return std::nullopt;
}

std::string_view credential_kind_name(CredentialKind kind)
{
    return credential_kind_names[static_cast<std::size_t>(kind)];
}

std::optional<CredentialKind> credential_kind_from_name(std::string_view name)
{
    return enum_from_name<CredentialKind>(credential_kind_names, name);
}

std::string_view credential_source_name(CredentialSource source)
{
    return credential_source_names[static_cast<std::size_t>(source)];
}

std::optional<CredentialSource> credential_source_from_name(std::string_view name)
{
    return enum_from_name<CredentialSource>(credential_source_names, name);
}
