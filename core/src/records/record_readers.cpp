/*
 * Describes each record as a table of JSON fields and leaves the actual reading to read_struct. A
 * row holds the key, the rule for a key missing from an object, the rule for an element missing
 * from an array, and the reader that stores the value in its member. The public record readers
 * pick the shape and pass on the caller's choice about repeated keys. The protocol, credential
 * kind and settings readers at the end also serve as value readers inside the tables.
 */
#include "records/record_readers.h"

#include "error/result.h"
#include "reader/value_readers.h"

namespace {

using Key = IfKeyMissing;
using Element = IfElementMissing;

// Rows follow the member order of Tenant, because in the array form only the position tells which
// field a value belongs to; a new member needs the same place in both. The object {"name":"Lab"}
// is enough, as the other keys may be missing, but the array ["t1","Lab"] stops before color,
// whose row says Fail for a missing element.
constexpr FieldReader<Tenant> tenant_fields[] = {
    { "id", Key::Default, Element::Default, read_into<&Tenant::id, read_string> },
    { "name", Key::Fail, Element::Fail, read_into<&Tenant::name, read_string> },
    { "color", Key::Default, Element::Fail, read_into<&Tenant::color, read_optional_string> },
    { "notes", Key::Default, Element::Default, read_into<&Tenant::notes, read_string> },
    { "credentialId", Key::Default, Element::Fail, read_into<&Tenant::credential_id, read_optional_string> },
    { "sort", Key::Default, Element::Default, read_into<&Tenant::sort, read_i64> },
};

// A folder needs both tenantId and name. parentId and credentialId may be left out of an object,
// but an array has to carry an element for them.
constexpr FieldReader<Folder> folder_fields[] = {
    { "id", Key::Default, Element::Default, read_into<&Folder::id, read_string> },
    { "tenantId", Key::Fail, Element::Fail, read_into<&Folder::tenant_id, read_string> },
    { "parentId", Key::Default, Element::Fail, read_into<&Folder::parent_id, read_optional_string> },
    { "name", Key::Fail, Element::Fail, read_into<&Folder::name, read_string> },
    { "notes", Key::Default, Element::Default, read_into<&Folder::notes, read_string> },
    { "credentialId", Key::Default, Element::Fail, read_into<&Folder::credential_id, read_optional_string> },
    { "sort", Key::Default, Element::Default, read_into<&Folder::sort, read_i64> },
};

// Here tenantId, name and protocol are required. No row fills in default_port, so a connection
// without a port stays distinct from one that names its protocol's usual port.
constexpr FieldReader<Connection> connection_fields[] = {
    { "id", Key::Default, Element::Default, read_into<&Connection::id, read_string> },
    { "tenantId", Key::Fail, Element::Fail, read_into<&Connection::tenant_id, read_string> },
    { "folderId", Key::Default, Element::Fail, read_into<&Connection::folder_id, read_optional_string> },
    { "name", Key::Fail, Element::Fail, read_into<&Connection::name, read_string> },
    { "protocol", Key::Fail, Element::Fail, read_into<&Connection::protocol, read_protocol_value> },
    { "host", Key::Default, Element::Default, read_into<&Connection::host, read_string> },
    { "port", Key::Default, Element::Fail, read_into<&Connection::port, read_optional_u16> },
    { "credentialId", Key::Default, Element::Fail,
        read_into<&Connection::credential_id, read_optional_string> },
    { "settings", Key::Default, Element::Default, read_into<&Connection::settings, read_settings_map> },
    { "notes", Key::Default, Element::Default, read_into<&Connection::notes, read_string> },
    { "favorite", Key::Default, Element::Default, read_into<&Connection::favorite, read_bool> },
    { "sort", Key::Default, Element::Default, read_into<&Connection::sort, read_i64> },
};

// hasSecret and hasPassphrase are checked and kept, but only the store decides what they say.
constexpr FieldReader<Credential> credential_fields[] = {
    { "id", Key::Default, Element::Default, read_into<&Credential::id, read_string> },
    { "tenantId", Key::Default, Element::Fail, read_into<&Credential::tenant_id, read_optional_string> },
    { "name", Key::Fail, Element::Fail, read_into<&Credential::name, read_string> },
    { "username", Key::Default, Element::Default, read_into<&Credential::username, read_string> },
    { "kind", Key::Fail, Element::Fail, read_into<&Credential::kind, read_credential_kind_value> },
    { "hasSecret", Key::Default, Element::Default, read_into<&Credential::has_secret, read_bool> },
    { "hasPassphrase", Key::Default, Element::Default, read_into<&Credential::has_passphrase, read_bool> },
    { "notes", Key::Default, Element::Default, read_into<&Credential::notes, read_string> },
    { "ownerConnectionId", Key::Default, Element::Default,
        read_into<&Credential::owner_connection_id, read_optional_string> },
};

constexpr StructShape<Tenant> tenant_shape { "Tenant", tenant_fields };
constexpr StructShape<Folder> folder_shape { "Folder", folder_fields };
constexpr StructShape<Connection> connection_shape { "Connection", connection_fields };
constexpr StructShape<Credential> credential_shape { "Credential", credential_fields };

} // namespace

ReadResult<Tenant> read_tenant(nlohmann::json const& value, RepeatedKeys repeated_keys)
{
    return read_struct(value, tenant_shape, repeated_keys);
}

ReadResult<Folder> read_folder(nlohmann::json const& value, RepeatedKeys repeated_keys)
{
    return read_struct(value, folder_shape, repeated_keys);
}

ReadResult<Connection> read_connection(nlohmann::json const& value, RepeatedKeys repeated_keys)
{
    return read_struct(value, connection_shape, repeated_keys);
}

ReadResult<Credential> read_credential(nlohmann::json const& value, RepeatedKeys repeated_keys)
{
    return read_struct(value, credential_shape, repeated_keys);
}

// Serves the settings row of the connection table and can also be called for a settings map on its
// own.
ReadResult<SettingsMap> read_settings_map(nlohmann::json const& value)
{
    return read_json_map(value);
}

ReadResult<Protocol> read_protocol_value(nlohmann::json const& value)
{
    // The index is a position in protocol_names, and the cast takes the enumerator at that
    // position: "rdp" is at 2, which is Protocol::Rdp. Reordering the names or the enumerators
    // alone would yield the wrong protocol without an error.
    return static_cast<Protocol>(TRY(read_variant_index(value, protocol_names)));
}

ReadResult<CredentialKind> read_credential_kind_value(nlohmann::json const& value)
{
    // TRY leaves with the reader's error before the cast, so an unknown name does not turn into a
    // kind. "key" is at index 1 and becomes CredentialKind::Key.
    return static_cast<CredentialKind>(TRY(read_variant_index(value, credential_kind_names)));
}
