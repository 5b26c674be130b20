#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The inventory records as plain values. Field order is the order of their JSON forms; every member has an
// initializer, so designated initializers may leave any of them out.

enum class Protocol { Ssh, Sftp, Rdp, Vnc, Telnet, Serial, Web };
enum class CredentialKind { Password, Key };
enum class CredentialSource { Connection, Folder, Tenant };

// Indexed by the enumerators, so the names double as the list of allowed values in reader errors.
inline constexpr std::array<std::string_view, 7> protocol_names { "ssh", "sftp", "rdp", "vnc", "telnet",
    "serial", "web" };
inline constexpr std::array<std::string_view, 2> credential_kind_names { "password", "key" };
inline constexpr std::array<std::string_view, 3> credential_source_names { "connection", "folder", "tenant" };

std::string_view protocol_name(Protocol protocol);
std::optional<Protocol> protocol_from_name(std::string_view name);
// The port a protocol listens on when a connection names none; serial lines and web addresses have none.
std::optional<std::uint16_t> default_port(Protocol protocol);
std::string_view credential_kind_name(CredentialKind kind);
std::optional<CredentialKind> credential_kind_from_name(std::string_view name);
std::string_view credential_source_name(CredentialSource source);
std::optional<CredentialSource> credential_source_from_name(std::string_view name);

// std::string compares as unsigned char, so the keys are ordered by their UTF-8 bytes.
using SettingsMap = std::map<std::string, nlohmann::json, std::less<>>;

struct Tenant {
    std::string id {};
    std::string name {};
    std::optional<std::string> color {};
    std::string notes {};
    std::optional<std::string> credential_id {};
    std::int64_t sort = 0;

    bool operator==(Tenant const&) const = default;
};

struct Folder {
    std::string id {};
    std::string tenant_id {};
    std::optional<std::string> parent_id {};
    std::string name {};
    std::string notes {};
    std::optional<std::string> credential_id {};
    std::int64_t sort = 0;

    bool operator==(Folder const&) const = default;
};

struct Connection {
    std::string id {};
    std::string tenant_id {};
    std::optional<std::string> folder_id {};
    std::string name {};
    Protocol protocol = Protocol::Ssh;
    std::string host {};
    std::optional<std::uint16_t> port {};
    std::optional<std::string> credential_id {};
    SettingsMap settings {};
    std::string notes {};
    bool favorite = false;
    std::int64_t sort = 0;

    bool operator==(Connection const&) const = default;
};

// The secret and passphrase stay sealed in the store; only their presence is part of the record.
struct Credential {
    std::string id {};
    std::optional<std::string> tenant_id {};
    std::string name {};
    std::string username {};
    CredentialKind kind = CredentialKind::Password;
    bool has_secret = false;
    bool has_passphrase = false;
    std::string notes {};
    std::optional<std::string> owner_connection_id {};

    bool operator==(Credential const&) const = default;
};

// The whole live inventory.
struct Tree {
    std::vector<Tenant> tenants {};
    std::vector<Folder> folders {};
    std::vector<Connection> connections {};
    std::vector<Credential> credentials {};

    bool operator==(Tree const&) const = default;
};

// A connection's inherited credential; all three are absent when none applies, and source_name is
// absent when the connection's own credential applies.
struct EffectiveCredential {
    std::optional<std::string> credential_id {};
    std::optional<CredentialSource> source {};
    std::optional<std::string> source_name {};

    bool operator==(EffectiveCredential const&) const = default;
};
