#include "inventory/inventory.h"

#include <set>

Result<EffectiveCredential> effective_credential(Store& store, Connection const& connection)
{
    if (connection.credential_id)
        return EffectiveCredential { connection.credential_id, CredentialSource::Connection, std::nullopt };

    // The visited set ends the walk on a loop in the parent links.
    std::set<std::string, std::less<>> visited;
    for (auto folder_id = connection.folder_id; folder_id && visited.insert(*folder_id).second;) {
        // A folder that cannot be loaded ends the walk; the project still applies.
        auto folder = store_get_folder(store, *folder_id);
        if (!folder)
            break;
        if (folder->credential_id)
            return EffectiveCredential { folder->credential_id, CredentialSource::Folder, folder->name };
        folder_id = folder->parent_id;
    }

    auto const tenant = TRY(store_get_tenant(store, connection.tenant_id));
    if (tenant.credential_id)
        return EffectiveCredential { tenant.credential_id, CredentialSource::Tenant, tenant.name };
    return EffectiveCredential {};
}
