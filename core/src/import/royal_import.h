#pragma once

#include "error/result.h"
#include "records/records.h"
#include "store/store.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Taking over Royal TS documents: loading the file's bytes into the document text, parsing its objects,
// classifying them for the preview, and writing them into the store in one transaction.

// The most a file, and the document inside it, may hold.
inline constexpr std::size_t royal_size_cap = 256u * 1024 * 1024;
inline constexpr std::string_view royal_too_large_text
    = "Die Datei ist zu groß für einen Import (höchstens 256 MB).";

// What parsing a document may cost, far above any real one (20,000 connections are 22,051 objects of
// about ten properties each, three levels deep), so that the parse stays a small multiple of the text.
inline constexpr std::size_t royal_max_objects = 500'000;
inline constexpr std::size_t royal_max_properties = 5'000'000;
inline constexpr std::size_t royal_max_elements = 20'000'000;
inline constexpr std::size_t royal_max_depth = 1'000;
inline constexpr std::string_view royal_too_many_objects_text
    = "Das Dokument enthält zu viele Objekte für einen Import (höchstens 500.000).";
inline constexpr std::string_view royal_too_many_properties_text
    = "Das Dokument enthält zu viele Eigenschaften für einen Import (höchstens 5.000.000).";
inline constexpr std::string_view royal_too_many_elements_text
    = "Das Dokument enthält zu viele Elemente für einen Import (höchstens 20.000.000).";
inline constexpr std::string_view royal_too_deep_text
    = "Das Dokument ist zu tief verschachtelt für einen Import (höchstens 1.000 Ebenen).";

// The property elements of one object: local name to collected text, untrimmed, one value per name.
// Names and values lie in one buffer with a small table of places, so an object costs a few
// allocations instead of a tree node and strings for every property.
class RoyalProperties {
public:
    RoyalProperties() = default;
    // For objects put together by hand; a later pair replaces an earlier one of the same name.
    RoyalProperties(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs);

    std::optional<std::string_view> find(std::string_view name) const;
    void insert_or_assign(std::string_view name, std::string_view value);

    // Room for as many names, values and bytes as `other` holds: objects of one document are alike, so
    // the buffers are allocated once at about the size they end with.
    void reserve_like(RoyalProperties const& other);
    // A value collected in place while the document is read: open names the property, append adds to
    // its value, close stores it, replacing a value stored earlier under the same name.
    void open(std::string_view name);
    void append(std::string_view text) { m_bytes.append(text); }
    void append(char c) { m_bytes.push_back(c); }
    void close();

    // The same names with the same values, in any order.
    bool operator==(RoyalProperties const& other) const;

private:
    struct Entry {
        std::uint32_t name_at = 0;
        std::uint32_t name_size = 0;
        std::uint32_t value_at = 0;
        std::uint32_t value_size = 0;
    };

    std::string_view name_of(Entry const& entry) const
    {
        return { m_bytes.data() + entry.name_at, entry.name_size };
    }
    std::string_view value_of(Entry const& entry) const
    {
        return { m_bytes.data() + entry.value_at, entry.value_size };
    }
    Entry const* entry(std::string_view name) const;
    std::vector<std::pair<std::string_view, std::string_view>> sorted() const;

    // Offsets rather than views, so copies and moves stay valid whatever the buffer does.
    std::string m_bytes {};
    std::vector<Entry> m_entries {};
    Entry m_open {};
};

// One child of the document's root: its local element name and its property elements' texts.
struct RoyalObject {
    std::string name {};
    RoyalProperties properties {};

    bool operator==(RoyalObject const&) const = default;
};

// The file's bytes (plain, gzip or the first entry of a ZIP archive, told apart by the first two
// bytes) as UTF-8 text whose first visible character is "<". Pure; reads no file.
Result<std::string> load_royal_document(std::span<std::uint8_t const> bytes);
// The same on bytes already read into a string, which a plain document becomes without a copy.
Result<std::string> load_royal_document(std::string bytes);
// The objects of the document text, in the order their elements close. A document beyond one of the
// caps above fails with that cap's text.
Result<std::vector<RoyalObject>> parse_royal_objects(std::string_view text);

enum class RoyalKind : std::uint8_t {
    // 0 to 6 are the protocols in Protocol's order.
    Document = 7,
    Folder = 8,
    Credential = 9,
    Unsupported = 11,
    Other = 12,
};

inline RoyalKind royal_kind_of(Protocol protocol)
{
    return static_cast<RoyalKind>(protocol);
}
inline std::optional<Protocol> royal_protocol(RoyalKind kind)
{
    if (static_cast<std::uint8_t>(kind) > static_cast<std::uint8_t>(Protocol::Web))
        return std::nullopt;
    return static_cast<Protocol>(kind);
}

// The property trimmed of Unicode white space; none when missing or blank.
std::optional<std::string_view> royal_prop(RoyalObject const& object, std::string_view name);
// Full Unicode lower case (root locale).
std::string unicode_lower(std::string_view text);
// Four letters "true" in any ASCII case, after trimming; any other present value is false.
std::optional<bool> royal_truth(RoyalObject const& object, std::string_view name);

// For each object, whether it is a trash or its parent chain reaches one.
std::vector<bool> trashed_objects(std::vector<RoyalObject> const& objects);
// The objects without the trash and everything whose parent chain reaches it.
std::vector<RoyalObject> drop_trashed_objects(std::vector<RoyalObject> const& objects);
std::vector<RoyalObject> drop_trashed_objects(std::vector<RoyalObject>&& objects);
std::string royal_document_name(std::vector<RoyalObject> const& objects);
RoyalKind classify_royal_object(RoyalObject const& object);

struct ImportPreview {
    std::string document_name {};
    std::uint64_t folders = 0;
    std::uint64_t credentials = 0;
    // Protocols that occur, with their counts.
    std::map<Protocol, std::uint64_t> connections {};
    std::vector<std::string> unsupported {};
    std::uint64_t passwords_missing = 0;

    bool operator==(ImportPreview const&) const = default;
};

ImportPreview summarize_royal_import(std::vector<RoyalObject> const& objects);
// Compact JSON, members in the order documentName, folders, credentials, connections, unsupported,
// passwordsMissing.
Result<void> serialize_import_preview(std::string& out, ImportPreview const& preview);

struct ImportResult {
    std::string tenant_id {};
    std::uint64_t folders = 0;
    std::uint64_t connections = 0;
    std::uint64_t credentials = 0;
    std::vector<std::string> skipped {};

    bool operator==(ImportResult const&) const = default;
};

// Compact JSON: tenantId, folders, connections, credentials, skipped.
Result<void> serialize_import_result(std::string& out, ImportResult const& result);

// The working maps of one import: Royal ID or lower-cased name to the id of the record made for it.
struct ImportMaps {
    std::unordered_map<std::string, RoyalObject const*> index {};
    std::unordered_map<std::string, std::string> credential_by_id {};
    std::unordered_map<std::string, std::string> credential_by_name {};
    std::unordered_map<std::string, std::string> by_user_name {};
    std::unordered_map<std::string, std::string> folders {};
};

// 0 to 4: how the object names its login.
int credential_mode(RoyalObject const& object);
// The document credential the object names by ID (mode 3) or by name (mode 4), when it was imported.
std::optional<std::string> resolve_credential_ref(RoyalObject const& object, ImportMaps const& maps);
// The port to store: Port, else RDPPort, when it is a valid port other than the protocol's default.
std::optional<std::uint16_t> royal_port(RoyalObject const& object, Protocol protocol);
// The settings an rdp or web connection takes from the object; empty for the other protocols.
SettingsMap royal_settings(RoyalObject const& object, Protocol protocol);

// Saves the connection for one object (and, for a bare user name, its user-name credential).
Result<void> import_royal_connection(Store& store, ImportMaps& maps, RoyalObject const& object,
    Protocol protocol, Credential const* chosen, ImportResult& result);

// Writes the objects (the trash already dropped) into the project `tenant_id`, or into a new one
// named after the document. Runs inside the caller's Transaction, so the saves skip their own
// savepoints; a folder that cannot be saved is taken back by a savepoint of its own and left out.
Result<ImportResult> apply_royal_import(Store& store, std::optional<std::string> const& tenant_id,
    std::vector<RoyalObject> const& objects, Credential const* chosen);

// The whole write: checks the chosen credential (it must exist and belong to no connection), then
// BEGIN, apply_royal_import, COMMIT; every failure after BEGIN rolls back, a failed COMMIT included,
// so no transaction stays open.
Result<ImportResult> import_royal_objects(Store& store, std::optional<std::string> const& tenant_id,
    std::optional<std::string> const& credential_id, std::vector<RoyalObject> const& objects);
