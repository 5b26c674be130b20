/*
 * Sorts the objects of a Royal TS document into kinds, finds those lying in the trash, and counts
 * the rest for a preview that is then written as JSON. Everything reads properties through
 * royal_prop, which treats a blank value as a missing one. The trash marks are worked out over the
 * whole list, since an object is trashed through its chain of parents. Classification looks at one
 * object at a time and knows nothing of the trash, so callers have to leave trashed objects out
 * themselves.
 */
#include "import/royal_import.h"

#include "text/ascii_text.h"
#include "text/unicode_text.h"

#include <algorithm>
#include <fmt/format.h>
#include <unicode/ustring.h>
#include <unordered_set>

namespace {

// Bounds the walk up the parents, so objects that name each other as parent cannot keep it
// running.
constexpr std::size_t max_trash_steps = 64;

// Only `text` is folded, so `lower` must already be in lower case.
bool equals_ascii_ci(std::string_view text, std::string_view lower)
{
    return std::ranges::equal(text, lower, [](char a, char b) { return ascii_lower(a) == b; });
}

// The present values of the properties, joined by one blank and lower-cased.
std::string type_text(RoyalObject const& object, std::initializer_list<std::string_view> names)
{
    std::string joined;
    for (auto const name : names) {
        auto const value = royal_prop(object, name);
        if (!value)
            continue;
        if (!joined.empty())
            joined += ' ';
        joined.append(*value);
    }
    return unicode_lower(joined);
}

RoyalKind classify_terminal(RoyalObject const& object)
{
    // Any of the three properties may carry the word, so they are searched as one text. Telnet is
    // tested first and therefore wins over a serial type or the serial flag; without any hint the
    // object counts as ssh.
    auto const type = type_text(object, { "ConnectionType", "TerminalConnectionType", "ConnectionTypeName" });
    if (type.contains("telnet"))
        return royal_kind_of(Protocol::Telnet);
    if (type.contains("serial"))
        return royal_kind_of(Protocol::Serial);
    if (royal_truth(object, "IsSerialPortConnection").value_or(false))
        return royal_kind_of(Protocol::Serial);
    return royal_kind_of(Protocol::Ssh);
}

RoyalKind classify_file_transfer(RoyalObject const& object)
{
    auto const type = type_text(object, { "FileTransferConnectionType", "ConnectionType" });
    auto const protocol = royal_prop(object, "Protocol");
    // An absent Protocol equals neither text, so the decision then falls to the type.
    if (protocol == "0" || protocol == "1")
        return RoyalKind::Unsupported;
    // A type that is missing or does not mention ftp counts as sftp, which also covers a plain
    // "scp".
    if (!type.contains("ftp"))
        return royal_kind_of(Protocol::Sftp);
    // "sftp" contains "ftp" and so passes the test above; here it is told apart from "ftp" and
    // "ftps", which end as unsupported.
    if (type.contains("sftp") || type.contains("scp"))
        return royal_kind_of(Protocol::Sftp);
    return RoyalKind::Unsupported;
}

std::string_view without_royal(std::string_view name)
{
    // Strips the prefix as often as it is repeated: "RoyalRoyalX" becomes "X".
    while (name.starts_with("Royal"))
        name.remove_prefix(5);
    return name;
}

} // namespace

std::optional<std::string_view> royal_prop(RoyalObject const& object, std::string_view name)
{
    auto const stored = object.properties.find(name);
    if (!stored)
        return std::nullopt;
    // " 22 " is read as "22", and a value of blanks alone as absent, which lets callers go on to
    // their fallback property.
    auto const value = trim_white_space(*stored);
    if (value.empty())
        return std::nullopt;
    return value;
}

std::optional<bool> royal_truth(RoyalObject const& object, std::string_view name)
{
    auto const value = royal_prop(object, name);
    if (!value)
        return std::nullopt;
    // Three outcomes: no value when the property is absent, true for "true" in any letter case,
    // false for every other text, "1" and "yes" included.
    return value->size() == 4 && equals_ascii_ci(*value, "true");
}

std::string unicode_lower(std::string_view text)
{
    // Plain ASCII, the empty text included, needs no conversion to UTF-16 and back.
    if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return ascii_lower(text);
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t wide_length = 0;
    // Asks for the length only. ICU reports the missing buffer as an overflow in `status`, so it
    // must be reset before the real call, which would otherwise return without doing anything.
    u_strFromUTF8(nullptr, 0, &wide_length, text.data(), static_cast<int32_t>(text.size()), &status);
    std::u16string wide(static_cast<std::size_t>(wide_length), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8(wide.data(), wide_length, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
    // Invalid UTF-8 ends here and comes back unchanged. A buffer without room for a terminator is
    // merely a warning to ICU and passes this test.
    if (U_FAILURE(status))
        return std::string(text);

    // Lower case may grow a text (U+0130 becomes two code units), so the length is asked first.
    status = U_ZERO_ERROR;
    auto const lower_length = u_strToLower(nullptr, 0, wide.data(), wide_length, "", &status);
    std::u16string lower(static_cast<std::size_t>(lower_length), u'\0');
    status = U_ZERO_ERROR;
    u_strToLower(lower.data(), lower_length, wide.data(), wide_length, "", &status);
    if (U_FAILURE(status))
        return std::string(text);

    status = U_ZERO_ERROR;
    int32_t out_length = 0;
    u_strToUTF8(nullptr, 0, &out_length, lower.data(), lower_length, &status);
    std::string out(static_cast<std::size_t>(out_length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), out_length, nullptr, lower.data(), lower_length, &status);
    if (U_FAILURE(status))
        return std::string(text);
    return out;
}

std::vector<bool> trashed_objects(std::vector<RoyalObject> const& objects)
{
    std::vector<bool> trashed(objects.size(), false);
    // Without a trash that has an ID no parent chain can lead into one, so nothing is marked and
    // the index is not built.
    auto const first_trash = std::ranges::find_if(
        objects, [](auto const& o) { return o.name == "RoyalTrash" && royal_prop(o, "ID"); });
    if (first_trash == objects.end())
        return trashed;

    // The set and the index hold views into the objects' properties, so the objects must stay
    // unchanged until the marks are done.
    std::unordered_set<std::string_view> trash_ids;
    for (auto it = first_trash; it != objects.end(); ++it)
        if (it->name == "RoyalTrash")
            if (auto const id = royal_prop(*it, "ID"))
                trash_ids.insert(*id);
    std::unordered_map<std::string_view, RoyalObject const*> index;
    for (auto const& object : objects)
        if (auto const id = royal_prop(object, "ID"))
            index.insert_or_assign(*id, &object);

    auto const in_trash = [&](RoyalObject const& object) {
        auto parent = royal_prop(object, "ParentID");
        // With parent F whose own parent is the trash T, step 0 looks up F and step 1 finds T. A
        // chain that ends, names an unknown parent or exceeds 64 steps counts as not trashed.
        for (std::size_t step = 0; parent && step < max_trash_steps; ++step) {
            if (trash_ids.contains(*parent))
                return true;
            auto const found = index.find(*parent);
            if (found == index.end())
                return false;
            parent = royal_prop(*found->second, "ParentID");
        }
        return false;
    };
    for (std::size_t i = 0; i < objects.size(); ++i)
        trashed[i] = objects[i].name == "RoyalTrash" || in_trash(objects[i]);
    return trashed;
}

std::vector<RoyalObject> drop_trashed_objects(std::vector<RoyalObject> const& objects)
{
    auto const trashed = trashed_objects(objects);
    std::vector<RoyalObject> kept;
    kept.reserve(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (!trashed[i])
            kept.push_back(objects[i]);
    return kept;
}

std::vector<RoyalObject> drop_trashed_objects(std::vector<RoyalObject>&& objects)
{
    // All marks must be ready before the first object is moved: the walk reads the IDs and parents
    // of other objects, which a move may empty.
    auto const trashed = trashed_objects(objects);
    std::vector<RoyalObject> kept;
    kept.reserve(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (!trashed[i])
            kept.push_back(std::move(objects[i]));
    return kept;
}

std::string royal_document_name(std::vector<RoyalObject> const& objects)
{
    // Takes the first document in the list and does not check for trash, so a trashed one is
    // passed over only if the caller dropped it before.
    auto const document = std::ranges::find_if(
        objects, [](auto const& o) { return classify_royal_object(o) == RoyalKind::Document; });
    if (document == objects.end())
        return "Royal TS Import";
    return std::string(royal_prop(*document, "Name").value_or("(ohne Namen)"));
}

RoyalKind classify_royal_object(RoyalObject const& object)
{
    auto const& name = object.name;
    if (name == "RoyalFolder")
        return RoyalKind::Folder;
    if (name == "RoyalDocument")
        return RoyalKind::Document;
    if (name == "RoyalCredential")
        return RoyalKind::Credential;
    if (name == "RoyalRDSConnection")
        return royal_kind_of(Protocol::Rdp);
    if (name == "RoyalVNCConnection")
        return royal_kind_of(Protocol::Vnc);
    if (name == "RoyalWebConnection")
        return royal_kind_of(Protocol::Web);
    if (name == "RoyalSSHConnection" || name == "RoyalTerminalConnection")
        return classify_terminal(object);
    if (name == "RoyalFileTransferConnection")
        return classify_file_transfer(object);
    // Other connection types are kept apart from Other so that the preview can name them; what is
    // neither, such as RoyalTrash, is silently left out of the counts.
    if (name.size() >= 10 && name.ends_with("Connection"))
        return RoyalKind::Unsupported;
    return RoyalKind::Other;
}

ImportPreview summarize_royal_import(std::vector<RoyalObject> const& objects)
{
    // The trash is left out by a mark per object rather than by copying what stays.
    auto const trashed = trashed_objects(objects);
    ImportPreview preview;
    preview.document_name = "Royal TS Import";
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (!trashed[i] && classify_royal_object(objects[i]) == RoyalKind::Document) {
            preview.document_name = std::string(royal_prop(objects[i], "Name").value_or("(ohne Namen)"));
            break;
        }
    }
    std::map<std::string, std::uint64_t> unsupported;
    auto const password_test = [&](RoyalObject const& object) {
        // Counts an object once, even when it carries both properties.
        if (royal_prop(object, "Password") || royal_prop(object, "CredentialPassword"))
            ++preview.passwords_missing;
    };
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (trashed[i])
            continue;
        auto const& object = objects[i];
        auto const kind = classify_royal_object(object);
        if (kind == RoyalKind::Folder) {
            ++preview.folders;
        } else if (kind == RoyalKind::Credential) {
            ++preview.credentials;
            password_test(object);
        } else if (auto const protocol = royal_protocol(kind)) {
            ++preview.connections[*protocol];
            password_test(object);
        } else if (kind == RoyalKind::Unsupported) {
            ++unsupported[object.name];
        }
    }
    for (auto const& [name, count] : unsupported)
        preview.unsupported.push_back(fmt::format("{}: {}", without_royal(name), count));
    // The map is ordered by full names, and dropping the prefix can change that order:
    // "RoyalAConnection" follows "CConnection" there but belongs before it here.
    std::ranges::sort(preview.unsupported);
    return preview;
}

Result<void> serialize_import_preview(std::string& out, ImportPreview const& preview)
{
    try {
        // Starts as an object because a default value is null, and an import without connections
        // should show {} instead.
        nlohmann::ordered_json connections = nlohmann::ordered_json::object();
        for (auto const& [protocol, count] : preview.connections)
            connections[std::string(protocol_name(protocol))] = count;
        nlohmann::ordered_json value {
            { "documentName", preview.document_name },
            { "folders", preview.folders },
            { "credentials", preview.credentials },
            { "connections", std::move(connections) },
            { "unsupported", preview.unsupported },
            { "passwordsMissing", preview.passwords_missing },
        };
        // dump throws on text that is not valid UTF-8. It finishes before anything is appended, so
        // `out` is unchanged when an error is returned.
        out += value.dump();
        return {};
    } catch (nlohmann::json::exception const& error) {
        return std::unexpected(CoreError::json(error.what()));
    }
}

Result<void> serialize_import_result(std::string& out, ImportResult const& result)
{
    try {
        nlohmann::ordered_json value {
            { "tenantId", result.tenant_id },
            { "folders", result.folders },
            { "connections", result.connections },
            { "credentials", result.credentials },
            { "skipped", result.skipped },
        };
        out += value.dump();
        return {};
    } catch (nlohmann::json::exception const& error) {
        return std::unexpected(CoreError::json(error.what()));
    }
}
