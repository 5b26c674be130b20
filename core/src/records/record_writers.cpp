/*
 * Writes the inventory records as JSON straight into a caller's string, without building a JSON
 * document first. Each serialize function opens an ObjectWriter on that string, adds its members
 * in order and closes it; nested settings and lists open further writers on the same string, each
 * with its own member count. Texts pass through append_text, which checks their UTF-8 and picks
 * the cheapest way to write them. The first error stops the writing and travels up through TRY,
 * leaving the objects opened so far without their closing braces.
 */
#include "records/record_writers.h"

#include "text/unicode_text.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

namespace {

// nlohmann throws on text that is not valid UTF-8; that becomes a value here.
Result<void> append_json(std::string& out, nlohmann::json const& value)
{
    try {
        out += value.dump();
    } catch (nlohmann::json::exception const& error) {
        return std::unexpected(CoreError::json(error.what()));
    }
    return {};
}

bool needs_escape(char c)
{
    // Without the cast, a platform with signed char would see the bytes of "é" as negative, thus
    // below 0x20, and send such text down the slow path.
    return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\';
}

// Printable ASCII other than the quote and the backslash: written as it is.
bool is_plain(char c)
{
    // 0x7F counts as plain too, since JSON requires escapes only below 0x20 and for the quote and
    // backslash.
    auto const byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
}

// Tries three ways, cheapest first: "web01" is copied after one scan, "café" after the UTF-8 check
// and a second scan, and a text with a line break or a quote goes through nlohmann for its
// escapes. An empty text takes the first way and gives "".
Result<void> append_text(std::string& out, std::string_view text)
{
    // Most texts of the tree (ids, hosts, most names) are plain ASCII; they need neither the UTF-8
    // check nor escapes.
    if (std::ranges::all_of(text, is_plain)) {
        out += '"';
        out += text;
        out += '"';
        return {};
    }
    // valid_utf8_length gives the length of the good prefix, which is also the index of the first
    // bad byte. For the bytes 61 FF 62 it is 1, and the message names index 1 and 0xFF. The
    // comparison with size() keeps text[valid] in range.
    if (auto const valid = valid_utf8_length(text); valid < text.size())
        return std::unexpected(CoreError::json(fmt::format(
            "invalid UTF-8 byte at index {}: 0x{:02X}", valid, static_cast<unsigned char>(text[valid]))));
    // Text without escapes goes straight out; copying each text into a JSON value costs more than the
    // tree's rows.
    if (std::ranges::none_of(text, needs_escape)) {
        out += '"';
        out += text;
        out += '"';
        return {};
    }
    return append_json(out, nlohmann::json(std::string(text)));
}

// Writes no comma; the caller has to place it first.
Result<void> append_key(std::string& out, std::string_view key)
{
    TRY(append_text(out, key));
    out += ':';
    return {};
}

// Writes one object's members with the commas between them.
class ObjectWriter {
public:
    // The writer keeps a reference, so the string must outlive it. There is no destructor to write
    // the closing brace: close() has to be called once, after the last member.
    explicit ObjectWriter(std::string& out)
        : m_out(out)
    {
        m_out += '{';
    }

    Result<void> text(std::string_view key, std::string_view value)
    {
        member(key);
        return append_text(m_out, value);
    }

    // A template because callers pass both optional strings and the optional string_view that
    // transform yields for a credential source. An absent value still writes its key, with null.
    template <typename Text>
    Result<void> optional_text(std::string_view key, std::optional<Text> const& value)
    {
        if (value)
            return text(key, *value);
        return null(key);
    }

    // Like boolean and null, this cannot fail with an error value, but returns Result so that the
    // serializers can wrap each member in the same TRY.
    Result<void> integer(std::string_view key, std::int64_t value)
    {
        member(key);
        fmt::format_to(std::back_inserter(m_out), "{}", value);
        return {};
    }

    Result<void> optional_integer(std::string_view key, std::optional<std::uint16_t> value)
    {
        if (value)
            return integer(key, *value);
        return null(key);
    }

    Result<void> boolean(std::string_view key, bool value)
    {
        member(key);
        m_out += value ? "true" : "false";
        return {};
    }

    // A member whose key comes from data, so it is checked and escaped like any text.
    Result<void> value(std::string_view key, nlohmann::json const& value)
    {
        separate();
        TRY(append_key(m_out, key));
        return append_json(m_out, value);
    }

    Result<void> settings(std::string_view key, SettingsMap const& value)
    {
        member(key);
        return serialize_settings(m_out, value);
    }

    // The elements are objects without keys, so the commas between them are placed by index and
    // not through separate(), which counts only this object's members. An empty vector gives [].
    // Record is deduced from both the vector and the function, so a list cannot be paired with
    // another record's serializer.
    template <typename Record>
    Result<void> list(std::string_view key, std::vector<Record> const& records,
        Result<void> (*serialize)(std::string&, Record const&))
    {
        member(key);
        m_out += '[';
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (i > 0)
                m_out += ',';
            TRY(serialize(m_out, records[i]));
        }
        m_out += ']';
        return {};
    }

    void close() { m_out += '}'; }

private:
    void separate()
    {
        // The count is tested before it grows: the first member sees 0 and gets no comma, the
        // second sees 1 and gets one.
        if (m_members++ > 0)
            m_out += ',';
    }

    // The record writers' own keys are plain ASCII, written as they are.
    void member(std::string_view key)
    {
        separate();
        m_out += '"';
        m_out += key;
        m_out += "\":";
    }

    Result<void> null(std::string_view key)
    {
        member(key);
        m_out += "null";
        return {};
    }

    std::string& m_out;
    std::size_t m_members = 0;
};

} // namespace

// The map iterates in key order, so the order in which settings were inserted does not show in the
// text.
Result<void> serialize_settings(std::string& out, SettingsMap const& settings)
{
    ObjectWriter object(out);
    for (auto const& [name, value] : settings)
        TRY(object.value(name, value));
    object.close();
    return {};
}

// Places no comma, so a caller building an object member by member must separate the fields
// itself, as the file entry writer does.
Result<void> write_string_field(std::string& out, std::string_view key, std::string_view value)
{
    TRY(append_key(out, key));
    return append_text(out, value);
}

Result<void> write_settings_field(std::string& out, std::string_view key, SettingsMap const& settings)
{
    TRY(append_key(out, key));
    return serialize_settings(out, settings);
}

// The keys have to match the ones in the readers' tables. A tenant with only id "t1" and name
// "Lab" set becomes {"id":"t1","name":"Lab","color":null,"notes":"","credentialId":null,"sort":0}.
Result<void> serialize_tenant(std::string& out, Tenant const& tenant)
{
    ObjectWriter object(out);
    TRY(object.text("id", tenant.id));
    TRY(object.text("name", tenant.name));
    TRY(object.optional_text("color", tenant.color));
    TRY(object.text("notes", tenant.notes));
    TRY(object.optional_text("credentialId", tenant.credential_id));
    TRY(object.integer("sort", tenant.sort));
    object.close();
    return {};
}

Result<void> serialize_folder(std::string& out, Folder const& folder)
{
    ObjectWriter object(out);
    TRY(object.text("id", folder.id));
    TRY(object.text("tenantId", folder.tenant_id));
    TRY(object.optional_text("parentId", folder.parent_id));
    TRY(object.text("name", folder.name));
    TRY(object.text("notes", folder.notes));
    TRY(object.optional_text("credentialId", folder.credential_id));
    TRY(object.integer("sort", folder.sort));
    object.close();
    return {};
}

Result<void> serialize_connection(std::string& out, Connection const& connection)
{
    ObjectWriter object(out);
    TRY(object.text("id", connection.id));
    TRY(object.text("tenantId", connection.tenant_id));
    TRY(object.optional_text("folderId", connection.folder_id));
    TRY(object.text("name", connection.name));
    // Written as the lower-case name, not as the enumerator's number, which is the form
    // read_protocol_value looks up.
    TRY(object.text("protocol", protocol_name(connection.protocol)));
    TRY(object.text("host", connection.host));
    // An absent port is written as null; the protocol's default is not put in its place.
    TRY(object.optional_integer("port", connection.port));
    TRY(object.optional_text("credentialId", connection.credential_id));
    TRY(object.settings("settings", connection.settings));
    TRY(object.text("notes", connection.notes));
    TRY(object.boolean("favorite", connection.favorite));
    TRY(object.integer("sort", connection.sort));
    object.close();
    return {};
}

Result<void> serialize_credential(std::string& out, Credential const& credential)
{
    ObjectWriter object(out);
    TRY(object.text("id", credential.id));
    TRY(object.optional_text("tenantId", credential.tenant_id));
    TRY(object.text("name", credential.name));
    TRY(object.text("username", credential.username));
    TRY(object.text("kind", credential_kind_name(credential.kind)));
    TRY(object.boolean("hasSecret", credential.has_secret));
    TRY(object.boolean("hasPassphrase", credential.has_passphrase));
    TRY(object.text("notes", credential.notes));
    TRY(object.optional_text("ownerConnectionId", credential.owner_connection_id));
    object.close();
    return {};
}

Result<void> serialize_tree(std::string& out, Tree const& tree)
{
    // About what a record takes, so that a large tree is not copied again and again as it grows.
    constexpr std::size_t bytes_per_record = 256;
    // The existing length is added because reserve takes a total capacity. Sixteen records ask for
    // 4096 bytes beyond what `out` already holds; longer records only make the string grow again.
    out.reserve(out.size()
        + bytes_per_record
            * (tree.tenants.size() + tree.folders.size() + tree.connections.size()
                + tree.credentials.size()));
    ObjectWriter object(out);
    TRY(object.list("tenants", tree.tenants, serialize_tenant));
    TRY(object.list("folders", tree.folders, serialize_folder));
    TRY(object.list("connections", tree.connections, serialize_connection));
    TRY(object.list("credentials", tree.credentials, serialize_credential));
    object.close();
    return {};
}

Result<void> serialize_effective_credential(std::string& out, EffectiveCredential const& credential)
{
    ObjectWriter object(out);
    TRY(object.optional_text("credentialId", credential.credential_id));
    // transform applies the name lookup only when a source is present, so an absent source stays
    // absent and is written as null.
    TRY(object.optional_text("source", credential.source.transform(credential_source_name)));
    TRY(object.optional_text("sourceName", credential.source_name));
    object.close();
    return {};
}
