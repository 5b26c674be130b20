#include "import/royal_import.h"

#include "db/savepoint.h"
#include "db/transaction.h"
#include "inventory/inventory.h"

#include <algorithm>
#include <fmt/format.h>
#include <queue>

namespace {

std::string name_or_unnamed(RoyalObject const& object)
{
    return std::string(royal_prop(object, "Name").value_or("(ohne Namen)"));
}

std::string_view without_royal(std::string_view name)
{
    while (name.starts_with("Royal"))
        name.remove_prefix(5);
    return name;
}

Result<std::string> import_tenant(
    Store& store, std::optional<std::string> const& tenant_id, std::vector<RoyalObject> const& objects)
{
    if (tenant_id)
        return TRY(store_get_tenant(store, *tenant_id)).id;
    Tenant tenant;
    tenant.name = royal_document_name(objects);
    tenant.color = "#45c4e6";
    tenant.notes = "Importiert aus Royal TS";
    return TRY(store_save_tenant(store, std::move(tenant))).id;
}

Result<void> import_credentials(
    Store& store, ImportMaps& maps, std::vector<RoyalObject> const& objects, ImportResult& result)
{
    for (auto const& object : objects) {
        if (classify_royal_object(object) != RoyalKind::Credential)
            continue;
        Credential credential;
        credential.tenant_id = result.tenant_id;
        credential.name = name_or_unnamed(object);
        auto user = royal_prop(object, "UserName");
        if (!user)
            user = royal_prop(object, "Username");
        credential.username = std::string(user.value_or(""));
        credential.kind = CredentialKind::Password;
        credential.notes = std::string(royal_prop(object, "Description").value_or(""));
        auto const lower_name = unicode_lower(credential.name);
        auto const saved = TRY(store_save_credential(store, std::move(credential), KeepSecret {}));
        if (auto const id = royal_prop(object, "ID"))
            maps.credential_by_id.insert_or_assign(std::string(*id), saved.id);
        maps.credential_by_name.insert_or_assign(lower_name, saved.id);
        ++result.credentials;
    }
    return {};
}

enum class FolderStep { Waits, Done };

// The Royal ID a folder waits for: its parent's, while that parent is a folder not yet created.
std::optional<std::string> awaited_parent(ImportMaps const& maps, RoyalObject const& folder)
{
    auto const parent_id = royal_prop(folder, "ParentID");
    if (!parent_id)
        return std::nullopt;
    std::string key(*parent_id);
    auto const parent = maps.index.find(key);
    if (parent == maps.index.end() || classify_royal_object(*parent->second) != RoyalKind::Folder)
        return std::nullopt;
    if (maps.folders.contains(key))
        return std::nullopt;
    return key;
}

Result<FolderStep> try_create_folder(
    Store& store, ImportMaps& maps, std::string const& tenant_id, RoyalObject const& object)
{
    if (awaited_parent(maps, object))
        return FolderStep::Waits;
    Folder folder;
    folder.tenant_id = tenant_id;
    if (auto const parent_id = royal_prop(object, "ParentID"))
        if (auto const parent = maps.folders.find(std::string(*parent_id)); parent != maps.folders.end())
            folder.parent_id = parent->second;
    folder.name = name_or_unnamed(object);
    folder.notes = std::string(royal_prop(object, "Description").value_or(""));
    folder.credential_id = resolve_credential_ref(object, maps);
    // A folder that cannot be saved is left out, so the import goes on past this failure: the save
    // gets a savepoint of its own that takes back what it wrote before failing.
    auto savepoint = TRY(Savepoint::open(store.db(), InTransaction::Keep));
    auto saved = store_save_folder(store, std::move(folder));
    if (!saved) {
        // SQLite may have ended the whole transaction with the save; the rest would commit alone.
        if (sqlite3_get_autocommit(store.db().handle()) != 0)
            return std::unexpected(std::move(saved).error());
        return FolderStep::Done;
    }
    TRY(savepoint.commit());
    if (auto const id = royal_prop(object, "ID"))
        maps.folders.insert_or_assign(std::string(*id), saved->id);
    return FolderStep::Done;
}

// The folders in passes over the pending list, each trying every folder still waiting for its parent,
// until a pass creates none. The passes are not run literally: each folder is tried in the pass and at
// the list place where a literal run would first find its parent created, so a chain listed deepest
// first costs one try per folder instead of one per folder and pass. The records written, and their
// order, are those of the literal passes.
Result<void> import_folders(
    Store& store, ImportMaps& maps, std::vector<RoyalObject> const& objects, ImportResult& result)
{
    std::vector<RoyalObject const*> folders;
    for (auto const& object : objects)
        if (classify_royal_object(object) == RoyalKind::Folder)
            folders.push_back(&object);

    using Turn = std::pair<std::size_t, std::size_t>; // pass, list place
    std::priority_queue<Turn, std::vector<Turn>, std::greater<>> turns;
    for (std::size_t place = 0; place < folders.size(); ++place)
        turns.emplace(1, place);
    std::unordered_map<std::string, std::vector<std::size_t>> waiting;

    while (!turns.empty()) {
        auto const [pass, place] = turns.top();
        turns.pop();
        auto const& folder = *folders[place];
        if (auto const parent = awaited_parent(maps, folder)) {
            waiting[*parent].push_back(place);
            continue;
        }
        TRY(try_create_folder(store, maps, result.tenant_id, folder));
        auto const id = royal_prop(folder, "ID");
        if (!id)
            continue;
        auto const woken = waiting.find(std::string(*id));
        if (woken == waiting.end() || !maps.folders.contains(woken->first))
            continue;
        for (auto const other : woken->second)
            turns.emplace(other > place ? pass : pass + 1, other);
        waiting.erase(woken);
    }

    // What still waits waits for a cycle or for a folder that could not be saved: the top level.
    std::vector<std::size_t> rest;
    for (auto const& [parent, places] : waiting)
        rest.insert(rest.end(), places.begin(), places.end());
    std::ranges::sort(rest);
    for (auto const place : rest) {
        auto const& object = *folders[place];
        Folder folder;
        folder.tenant_id = result.tenant_id;
        folder.name = name_or_unnamed(object);
        auto const saved = TRY(store_save_folder(store, std::move(folder)));
        if (auto const id = royal_prop(object, "ID"))
            maps.folders.insert_or_assign(std::string(*id), saved.id);
    }
    result.folders = maps.folders.size();
    return {};
}

} // namespace

Result<ImportResult> apply_royal_import(Store& store, std::optional<std::string> const& tenant_id,
    std::vector<RoyalObject> const& objects, Credential const* chosen)
{
    ImportResult result;
    result.tenant_id = TRY(import_tenant(store, tenant_id, objects));
    ImportMaps maps;
    for (auto const& object : objects)
        if (auto const id = royal_prop(object, "ID"))
            maps.index.insert_or_assign(std::string(*id), &object);
    if (!chosen)
        TRY(import_credentials(store, maps, objects, result));
    TRY(import_folders(store, maps, objects, result));

    for (auto const& object : objects) {
        auto const kind = classify_royal_object(object);
        if (kind == RoyalKind::Unsupported) {
            result.skipped.push_back(
                fmt::format("{} ({})", name_or_unnamed(object), without_royal(object.name)));
            continue;
        }
        if (auto const protocol = royal_protocol(kind))
            TRY(import_royal_connection(store, maps, object, *protocol, chosen, result));
    }
    return result;
}

Result<ImportResult> import_royal_objects(Store& store, std::optional<std::string> const& tenant_id,
    std::optional<std::string> const& credential_id, std::vector<RoyalObject> const& objects)
{
    std::optional<Credential> chosen;
    if (credential_id) {
        chosen = TRY(store_get_credential(store, *credential_id));
        // A connection's private login is not to be shared with the imported connections.
        if (chosen->owner_connection_id)
            return std::unexpected(CoreError::not_found(fmt::format("Credentials {}", *credential_id)));
    }

    auto transaction = TRY(Transaction::begin(store.db()));
    auto result = TRY(apply_royal_import(store, tenant_id, objects, chosen ? &*chosen : nullptr));
    TRY(transaction.commit());
    return result;
}
